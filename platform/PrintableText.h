#pragma once
#include <string>
#include <string_view>

namespace platform {

// Text from outside (a server's reply, a list's name) made safe to show in
// the window, a log, a terminal or a CSV: no ESC sequence, BEL or lone CR
// acts there or hides what came before. Tab, CR and LF become a blank;
// every other C0 byte and DEL are removed, and so is C1 where the code
// page has it (ISO-8859-1's 0x80-0x9F). For code page bytes or UTF-8: no
// byte of a double-byte character is below 0x40 or DEL, so every character
// stays whole; UTF-8's C1 (U+0080-U+009F) goes as well.
std::string PrintableText(std::string_view bytes);

}  // namespace platform
