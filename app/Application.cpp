#include "app/Application.h"

#include <QTimer>

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstring>

#include "app/campaign/PanelIcons.h"
#include "platform/System.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/TerminationSignal.h"
#include "app/recipients/AddEmailDialog.h"
#include "app/recipients/DbImportDialog.h"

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
  frmMain_->SetAboutBox(frmAbout_);
}

Application::~Application() = default;

int Application::Run() {
  frmMain_->show();
  // Asked once the window is on screen, from the event loop; an unfinished
  // campaign's list wins over the draft's.
  QTimer::singleShot(0, frmMain_.get(), [window = frmMain_.get()] {
    window->RestoreDraft();
    window->OfferToResume();
  });
  return QApplication::exec();
}

namespace {

bool AsksForVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) return true;
  }
  return false;
}

}  // namespace

int RunProgram(int& argc, char** argv) {
  // Before Qt: a version query needs no display.
  if (AsksForVersion(argc, argv)) {
    std::printf("邮件群发工具 (bulkmail) %s\n", platform::kProgramVersion);
    return 0;
  }
  QApplication qt(argc, argv);
  // The taskbar and the desktop know the program by its title; the main
  // window's own caption stays its own.
  QApplication::setApplicationName(QString::fromUtf8(Application::kTitle));
  QApplication::setDesktopFileName(QStringLiteral("com.example.bulkmail"));
  // The installed icon where the package put one, else the drawn envelope.
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("bulkmail"), QIcon(campaign::EnvelopePixmap(64))));

  QTranslator qtChinese;
  if (qtChinese.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtChinese);
  }
  platform::System::InitFromEnvironment();

  Application program;
  platform::qt::CloseOnTerminationSignals(&program.MainWindow());
  return program.Run();
}

}  // namespace app
