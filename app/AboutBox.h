#pragma once
#include <QDialog>
#include <functional>

class QPushButton;

namespace app {

class LinkLabel;

// Asks the desktop to open an address; true when it was accepted.
using ShellOpener = std::function<bool(const QString&)>;

// The About box: version, contact mail and web site links, "确定".
class TFrmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmAbout(QWidget* parent = nullptr);

  // Tests count the addresses instead of starting a browser.
  void SetShellOpener(ShellOpener opener) { shellOpen_ = std::move(opener); }

 public slots:
  void RzLinkClick();
  void RzMailClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildFrame();
  void Open(LinkLabel* link, const char* target);

  ShellOpener shellOpen_;
  LinkLabel* mail_ = nullptr;
  LinkLabel* link_ = nullptr;
};

}  // namespace app
