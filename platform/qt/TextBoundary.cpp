/*
 * Converts between Qt's Unicode strings and code page bytes by way of UTF-8, using the ANSI code
 * page from System; the lenient writer falls back to one code point at a time when the whole text
 * fails.
 */
#include "platform/qt/TextBoundary.h"

#include <QList>

#include "platform/System.h"

namespace platform::qt {

QString ToQString(std::string_view ansiBytes) {
  const std::string utf8 = System::AnsiCodePage().ToUtf8Lenient(ansiBytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return System::AnsiCodePage().FromUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

std::string FromQStringLenient(const QString& text) {
  try {
    return FromQString(text);
  } catch (const CodePageError&) {
    std::string bytes;
    for (const uint codePoint : text.toUcs4()) {
      try {
        // Each code point is converted alone, so a character the code page lacks becomes a single
        // '?' and the rest is kept.
        bytes += FromQString(QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1));
      } catch (const CodePageError&) {
        bytes += '?';
      }
    }
    return bytes;
  }
}

}  // namespace platform::qt
