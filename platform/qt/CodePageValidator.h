#pragma once
#include <QString>
#include <QValidator>

namespace platform::qt {

// Refuses an edit whose text the ANSI code page cannot hold, so that a value
// typed or pasted into a field is never lost later when it is stored. The
// line edit then keeps its previous text and emits inputRejected; Refused()
// tells which character it was.
class CodePageValidator : public QValidator {
  Q_OBJECT

 public:
  explicit CodePageValidator(QObject* parent = nullptr) : QValidator(parent) {}

  State validate(QString& input, int& pos) const override;

  // The first character of the last text refused.
  QString Refused() const { return refused_; }

  // The first character of text the code page cannot hold; empty when it
  // can hold all of it.
  static QString FirstUnstorable(const QString& text);

 private:
  mutable QString refused_;
};

// "字符“😀”无法保存：..." for the field's message.
QString UnstorableCharacterMessage(const QString& character);

}  // namespace platform::qt
