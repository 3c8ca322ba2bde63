#include "mail/LineSink.h"

#include <utility>

namespace mail {

void LineSink::WriteBase64Lines(std::string_view base64) {
  for (std::size_t at = 0; at < base64.size(); at += kBase64LineLength) WriteLine(base64.substr(at, kBase64LineLength));
}

void StringSink::WriteText(std::string_view bytes) { text_.append(bytes); }

std::string StringSink::Take() { return std::exchange(text_, {}); }

}  // namespace mail
