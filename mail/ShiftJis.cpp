#include "mail/ShiftJis.h"

namespace mail {

std::string ShiftJisToIso2022Jp(std::string_view text) { return std::string(text); }

}  // namespace mail
