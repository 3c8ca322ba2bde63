#pragma once
#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace recipients {

// The dialog for one name and address. It deletes itself when it closes;
// its result is left in PubName() and PubEmail() on OK.
class TfrmAddEmail : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAddEmail(QWidget* parent = nullptr);

  void SetTexts(const std::string& name, const std::string& address);

  // Why the address cannot be accepted (Chinese), or empty when it can: it
  // must be one address a campaign can send to (see AddressCheck); blanks
  // around it are allowed and kept. The name may be anything.
  static std::string RefusalOf(const std::string& address);

 private slots:
  void RzBitBtn1Click();  // 确定

 private:
  QLineEdit* edit1_ = nullptr;
  QLineEdit* edit2_ = nullptr;
  // The bytes the edits were filled from.
  std::string shownName_;
  std::string shownAddress_;
};

}  // namespace recipients
