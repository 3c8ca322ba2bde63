#pragma once
#include <QString>

namespace platform::qt {

// Asks the desktop to open a web address in the default browser or a mail
// link in the default mail program. Returns whether the desktop accepted it.
bool OpenInShell(const QString& target);

}  // namespace platform::qt
