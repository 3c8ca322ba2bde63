/*
 * Decides whether text is storable by trying the conversion FromQString and treating a thrown
 * CodePageError as a refusal; validate keeps the first refused character in the mutable refused_,
 * so the const override can still report it.
 */
#include "platform/qt/CodePageValidator.h"

#include "platform/CodePage.h"
#include "platform/qt/TextBoundary.h"

namespace platform::qt {

namespace {

bool Storable(const QString& text) {
  try {
    FromQString(text);
    return true;
  } catch (const CodePageError&) {
    return false;
  }
}

}  // namespace

QValidator::State CodePageValidator::validate(QString& input, int&) const {
  if (Storable(input)) return Acceptable;
  refused_ = FirstUnstorable(input);
  return Invalid;
}

// Each code point is tested alone, so a surrogate pair is checked and returned whole.
QString CodePageValidator::FirstUnstorable(const QString& text) {
  for (const char32_t codePoint : text.toUcs4()) {
    const QString character = QString::fromUcs4(&codePoint, 1);
    if (!Storable(character)) return character;
  }
  return QString();
}

QString UnstorableCharacterMessage(const QString& character) {
  return QStringLiteral("字符“%1”无法保存在设置文件中，没有输入。请改用其他字符。").arg(character);
}

}  // namespace platform::qt
