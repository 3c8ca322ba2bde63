#include "app/recipients/SendLogView.h"

#include <QScrollBar>

#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/System.h"

namespace recipients {
namespace {

TEST(SendLogView, KeepsTheBytesItWasGivenAndShowsThem) {
  platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese());
  const std::string name = platform::CodePage::Get(platform::CodePage::Kind::Gbk).FromUtf8("张三");
  // 0xFF is no character of the code page: shown replaced, kept as it is.
  const std::vector<std::string> lines = {name + "<|>z@x", "<|>\xff@x", ""};
  SendLogView log;
  for (const std::string& line : lines) log.AppendLine(line);
  EXPECT_EQ(log.Lines(), lines);
  // Lines appended while hidden appear when the log is shown, and later
  // ones as they come.
  EXPECT_TRUE(log.toPlainText().isEmpty());
  log.show();
  EXPECT_EQ(log.toPlainText(), QStringLiteral("张三<|>z@x\n<|>\uFFFD@x\n"));
  log.AppendLine("a<|>b@x");
  EXPECT_EQ(log.toPlainText(), QStringLiteral("张三<|>z@x\n<|>\uFFFD@x\n\na<|>b@x"));

  log.ClearLines();
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(log.toPlainText().isEmpty());
}

TEST(SendLogView, ReadOnlyUnwrappedWithBothScrollBars) {
  SendLogView log;
  EXPECT_TRUE(log.isReadOnly());
  EXPECT_EQ(log.lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(log.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(log.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(log.palette().color(QPalette::Base), log.palette().color(QPalette::ToolTipBase));
}

}  // namespace
}  // namespace recipients
