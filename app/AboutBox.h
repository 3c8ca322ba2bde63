#pragma once
#include <QDialog>
#include <functional>

class QPushButton;

namespace app {

class LinkLabel;

// Asks the desktop to open an address; true when it was accepted.
using ShellOpener = std::function<bool(const QString&)>;

// The About box: the program's name and version, what it does, its licence,
// the link to the built-in 使用说明, "确定".
class TFrmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TFrmAbout(QWidget* parent = nullptr);

 public slots:
  // 使用说明: the box closes and the usage page opens beside the window.
  void RzLinkClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  LinkLabel* link_ = nullptr;
};

}  // namespace app
