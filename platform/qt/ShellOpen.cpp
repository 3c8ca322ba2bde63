/*
 * Wraps the target as a QUrl and hands it to QDesktopServices.
 */
#include "platform/qt/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform::qt {

bool OpenInShell(const QString& target) { return QDesktopServices::openUrl(QUrl(target)); }

}  // namespace platform::qt
