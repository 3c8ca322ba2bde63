#include "app/Application.h"

#include <QTimer>

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "campaign/PanelIcons.h"
#include "platform/System.h"
#include "platform/qt/Dialogs.h"
#include "recipients/AddEmailDialog.h"
#include "recipients/DbImportDialog.h"

namespace app {

Application::Application(TfrmMain::Options options) {
  platform::qt::SetApplicationTitle(QString::fromUtf8(kTitle));
  frmMain_ = std::make_unique<TfrmMain>(std::move(options));
  frmAddEmail_ = new recipients::TfrmAddEmail(frmMain_.get());
  TfrmMain* window = frmMain_.get();
  frmImportFromDB_ = new recipients::TfrmImportFromDB(window, &window->Recipients(),
                                                      [window] { window->ShowAddressCount(); });
  frmMain_->SetImportDialog(frmImportFromDB_);
  frmAbout_ = new TFrmAbout(window);
  frmAbout_->SetShellOpener(window->ShellOpen());
  frmMain_->SetAboutBox(frmAbout_);
}

Application::~Application() = default;

int Application::Run() {
  frmMain_->show();
  // Asked once the window is on screen, from the event loop.
  QTimer::singleShot(0, frmMain_.get(), &TfrmMain::OfferToResume);
  return QApplication::exec();
}

int RunProgram(int& argc, char** argv) {
  QApplication qt(argc, argv);
  // The taskbar and the desktop know the program by its title; the main
  // window's own caption stays its own.
  QApplication::setApplicationName(QString::fromUtf8(Application::kTitle));
  QApplication::setDesktopFileName(QStringLiteral("bulkmail"));
  QApplication::setWindowIcon(QIcon(campaign::EnvelopePixmap(64)));

  QTranslator qtChinese;
  if (qtChinese.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtChinese);
  }
  platform::System::InitFromEnvironment();

  Application program;
  return program.Run();
}

}  // namespace app
