// Runs every registered QtTest object against one QApplication, with the
// Simplified Chinese code page and a private key folder for sealed
// passwords.
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <memory>

#include "AppTestSupport.h"
#include "platform/System.h"
#include "platform/qt/Dialogs.h"

int main(int argc, char** argv) {
  QTemporaryDir keyFolder;
  ::setenv("BULKMAIL_CONFIG_DIR", QFile::encodeName(keyFolder.path()).constData(), 1);
  QApplication application(argc, argv);
  platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese());
  platform::qt::SetApplicationTitle(QStringLiteral("邮件群发工具"));
  int status = 0;
  for (const auto& make : apptest::Registry()) {
    std::unique_ptr<QObject> test(make());
    status |= QTest::qExec(test.get(), argc, argv);
  }
  return status;
}
