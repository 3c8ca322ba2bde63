#pragma once
#include <QDialog>
#include <QString>

class QTextBrowser;

namespace app {

// 使用说明: the usage page built into the program (app/help/usage.html, the
// same page the package installs), in a window of its own beside the main
// window, so the user can read it while working.
class UserGuideDialog : public QDialog {
  Q_OBJECT

 public:
  explicit UserGuideDialog(QWidget* parent = nullptr);

  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

// The page's HTML, from the program's resources.
QString UserGuideHtml();

// Shows the usage page of `owner`'s window, made on first use, else brings
// it to the front.
UserGuideDialog* ShowUserGuide(QWidget* owner);

}  // namespace app
