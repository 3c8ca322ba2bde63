#pragma once
#include <memory>

#include "app/MainWindow.h"
#include "platform/BuildInfo.h"

namespace recipients {
class TfrmAddEmail;
class TfrmImportFromDB;
}  // namespace recipients

namespace app {

// The program's windows, made in their start-up order once a QApplication
// exists: the main window (settings read, its shape restored), the address
// dialog (never shown), the database import dialog and the About box.
// Destroying it destroys the main window, which writes the settings.
class Application {
 public:
  // The one name of the program: every window and message box carries it.
  static constexpr const char* kTitle = "邮件群发工具";

  explicit Application(TfrmMain::Options options = TfrmMain::Options());
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  TfrmMain& MainWindow() { return *frmMain_; }
  recipients::TfrmAddEmail& AddEmailDialog() { return *frmAddEmail_; }
  recipients::TfrmImportFromDB& ImportDialog() { return *frmImportFromDB_; }
  TFrmAbout& AboutBox() { return *frmAbout_; }

  // Shows the main window and runs the message loop until it is closed.
  int Run();

 private:
  std::unique_ptr<TfrmMain> frmMain_;
  recipients::TfrmAddEmail* frmAddEmail_ = nullptr;
  recipients::TfrmImportFromDB* frmImportFromDB_ = nullptr;
  TFrmAbout* frmAbout_ = nullptr;
};

// The whole program: Qt, its Chinese translation, the code page of the
// user's locale, the application title, the windows and the message loop.
// "--version" prints the version and ends without opening a window.
int RunProgram(int& argc, char** argv);

}  // namespace app
