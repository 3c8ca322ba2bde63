#pragma once
#include <string>

#include "platform/CodePage.h"

namespace support {

// The GBK bytes of a UTF-8 text: what a Simplified Chinese system's widgets
// and files hold.
inline std::string Gbk(const char* utf8) { return platform::CodePage::Get(platform::CodePage::Kind::Gbk).FromUtf8(utf8); }

}  // namespace support
