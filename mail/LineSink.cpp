#include "mail/LineSink.h"

#include <utility>

namespace mail {

void StringSink::WriteText(std::string_view bytes) { text_.append(bytes); }

std::string StringSink::Take() { return std::exchange(text_, {}); }

}  // namespace mail
