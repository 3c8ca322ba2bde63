#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

#include "TestRegistry.h"
#include "platform/System.h"

namespace campaign::testing {

std::vector<TestFactory>& TestClasses() {
  static std::vector<TestFactory> classes;
  return classes;
}

}  // namespace campaign::testing

// Real widgets on the offscreen platform, on a Simplified Chinese system:
// texts are GBK bytes and encoded words name GB2312.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  // The main window seals the password it writes with a key of the user's:
  // tests keep theirs in a folder of their own.
  QTemporaryDir keyFolder;
  ::setenv("BULKMAIL_CONFIG_DIR", QFile::encodeName(keyFolder.path()).constData(), 1);
  QApplication app(argc, argv);
  platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese());
  int status = 0;
  for (const campaign::testing::TestFactory& make : campaign::testing::TestClasses()) {
    const std::unique_ptr<QObject> test = make();
    status |= QTest::qExec(test.get(), argc, argv);
  }
  return status;
}
