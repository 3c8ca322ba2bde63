#pragma once
#include <QString>
#include <string>
#include <string_view>

namespace platform::qt {

// The one place where Qt's Unicode meets the byte strings of the core: every
// widget text is converted here, through the ANSI code page chosen at
// start-up.

// Code page bytes to a widget text. Bytes the code page does not define
// (from a file or a database) show as U+FFFD instead of failing.
QString ToQString(std::string_view ansiBytes);

// A widget text to code page bytes. Throws platform::CodePageError when a
// character cannot be held by the code page: it is never dropped silently.
std::string FromQString(const QString& text);

// As FromQString, for a text that is only shown or kept as a record (a
// failure reason): a character the code page cannot hold becomes "?".
std::string FromQStringLenient(const QString& text);

}  // namespace platform::qt
