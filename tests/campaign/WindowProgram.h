#pragma once
#include <QFile>
#include <QMessageBox>
#include <QSpinBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "BoxAnswerer.h"
#include "RunWait.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "campaign/SetupFile.h"

namespace campaign::testing {

// The program's windows as start-up makes them, shown, with the settings
// file in a folder of the test's and no browser.
//
// A test that fails halfway must not leave its run going, nor a box that
// waits for a click while the windows go (a field the settings file cannot
// hold brings one): the test would hang there and the next one would never
// start. The end stops such a run and answers such a box, and fails the
// test instead.
class WindowProgram {
 public:
  WindowProgram() : program_(std::make_unique<app::Application>(Options(settingsFolder_))) {
    // The test servers offer no encryption and the tests log in: the user
    // has long said yes to that for every port the settings tab names.
    QObject::connect(Window().Settings().port, &QSpinBox::valueChanged, &Window(), [this](int port) {
      campaign::WritePlainLoginAnswer(QFile::encodeName(Window().SettingsStore().Path()).toStdString(), "127.0.0.1",
                                      port, true);
    });
    Window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window()));
  }
  ~WindowProgram() {
    support::BoxAnswerer closing(QMessageBox::No);
    const bool running = Window().Sender().Running();
    if (running) {
      Window().Sender().Stop();
      WaitForRunEnd(Window().Sender());
    }
    const qsizetype boxesBefore = closing.Boxes().size();
    program_.reset();
    const QStringList boxes = closing.Texts().mid(boxesBefore);
    if (running) {
      QTest::qFail("the run was still going at the end of the test", __FILE__, __LINE__);
    } else if (!boxes.isEmpty()) {
      const QString why = QStringLiteral("a box came while the windows closed: ") + boxes.join(QLatin1Char('|'));
      QTest::qFail(qPrintable(why), __FILE__, __LINE__);
    }
  }
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  app::TfrmMain& Window() { return program_->MainWindow(); }
  recipients::TfrmImportFromDB& ImportDialog() { return program_->ImportDialog(); }

 private:
  static app::TfrmMain::Options Options(const QTemporaryDir& folder) {
    app::TfrmMain::Options options;
    options.settingsPath = folder.filePath(QStringLiteral("Setup.ini"));
    // A new settings file would retry a failed row after minutes: the
    // tests see each row's first outcome.
    QFile ini(options.settingsPath);
    if (ini.open(QIODevice::WriteOnly)) ini.write("[SETUP]\r\nRETRIES=0\r\n");
    options.shellOpen = [](const QString&) { return false; };
    return options;
  }

  QTemporaryDir settingsFolder_;
  std::unique_ptr<app::Application> program_;
};

}  // namespace campaign::testing
