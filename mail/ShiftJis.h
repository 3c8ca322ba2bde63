#pragma once
#include <string>
#include <string_view>

namespace mail {

// Shift_JIS to ISO-2022-JP: double-byte characters and half-width katakana
// become JIS X 0208 between ESC $ B and ESC ( B. Bytes that form no valid
// Shift_JIS character are dropped.
std::string ShiftJisToIso2022Jp(std::string_view text);

}  // namespace mail
