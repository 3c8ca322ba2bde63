/*
 * Shows what an import did and lets the user view and save the lines it refused. ShowImportSummary
 * builds the box with NewImportSummaryBox, runs it, reads the tick box and, when "查看无效行..." closed
 * it, opens TfrmRefusedLines modally. That viewer lists RefusedLinesListing and, through the file
 * chooser, writes RefusedLinesFile.
 */
#include "app/recipients/ImportSummaryBox.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/System.h"
#include "platform/TextDecoding.h"
#include "platform/qt/Dialogs.h"
#include "platform/FileReplacement.h"
#include "app/recipients/FileChooser.h"

namespace recipients {

namespace {

const char* const kRefusedFilter = "文本文件(*.txt)|*.txt|所有文件(*.*)|*.*";

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

std::string RefusedLinesListing(const ImportSummary& summary) {
  std::string text;
  for (const RefusedLine& line : summary.refused) {
    text += "第 " + std::to_string(line.line) + " 行：";
    text += summary.TextOf(line);
    text += std::string("（") + line.reason + "）\n";
  }
  return text;
}

std::string RefusedLinesFile(const ImportSummary& summary) {
  std::string utf8;
  for (const RefusedLine& line : summary.refused) {
    utf8 += summary.TextOf(line);
    utf8 += "\r\n";
  }
  // The encoder targets the system's ANSI code page. If Append fails, the same text is returned as
  // UTF-8 behind the three UTF-8 byte-order-mark bytes.
  platform::CodePageEncoder encoder(platform::System::AnsiCodePage());
  std::string bytes;
  if (encoder.Append(utf8, bytes)) return bytes;
  return "\xEF\xBB\xBF" + utf8;
}

// summary_ is a reference, so the dialog must not outlive the summary it shows; ShowImportSummary
// keeps both inside one call.
TfrmRefusedLines::TfrmRefusedLines(QWidget* parent, const ImportSummary& summary, FileChooser* chooser)
    : QDialog(parent), summary_(summary), chooser_(chooser) {
  setObjectName(QStringLiteral("frmRefusedLines"));
  setWindowTitle(QStringLiteral("未导入的无效行"));
  auto* caption = new QLabel(QStringLiteral("以下 %1 行没有导入：").arg(summary.refused.size()), this);
  auto* lines = new QPlainTextEdit(this);
  lines->setObjectName(QStringLiteral("RefusedLinesText"));
  lines->setReadOnly(true);
  lines->setLineWrapMode(QPlainTextEdit::NoWrap);
  lines->setPlainText(Q(RefusedLinesListing(summary)));
  lines->setAccessibleName(QStringLiteral("无效行"));
  caption->setBuddy(lines);
  auto* save = new QPushButton(QStringLiteral("保存..."), this);
  save->setObjectName(QStringLiteral("SaveRefusedButton"));
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  close->setObjectName(QStringLiteral("CloseButton"));
  close->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(save);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption);
  layout->addWidget(lines);
  layout->addLayout(buttons);
  resize(560, 360);
  connect(save, &QPushButton::clicked, this, &TfrmRefusedLines::SaveLines);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmRefusedLines::SaveLines() {
  // The user is asked before an existing file is overwritten.
  const std::optional<QString> file = chooser_->ChooseSaveFile(this, QString::fromUtf8(kRefusedFilter), true);
  if (!file) return;
  platform::qt::GuardCommand(this, [&] {
    // encodeName turns the chosen name into the file system's form before the file is replaced.
    platform::WriteFileReplacing(QFile::encodeName(*file).toStdString(), RefusedLinesFile(summary_));
  });
}

std::unique_ptr<QMessageBox> NewImportSummaryBox(QWidget* parent, const ImportSummary& summary, int newRows) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("导入结果"),
                                           Q(SummaryText(summary)), QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("ImportSummaryBox"));
  box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
  // The extra ActionRole button exists only when lines were refused; clicking it closes the box
  // like 确定.
  if (!summary.refused.empty()) {
    QPushButton* view = box->addButton(QStringLiteral("查看无效行..."), QMessageBox::ActionRole);
    view->setObjectName(QStringLiteral("ShowRefusedButton"));
  }
  if (newRows > 0) {
    // Only ticked rows are sent: rows just imported are what the user
    // most likely means to send to.
    auto* tick = new QCheckBox(QStringLiteral("勾选新导入的 %1 个地址").arg(newRows));
    tick->setObjectName(QStringLiteral("TickImportedBox"));
    tick->setChecked(true);
    box->setCheckBox(tick);
  }
  // Ok stays the default button even when the view button is added.
  box->setDefaultButton(QMessageBox::Ok);
  return box;
}

bool ShowImportSummary(QWidget* parent, const ImportSummary& summary, FileChooser* chooser, int newRows) {
  const std::unique_ptr<QMessageBox> box = NewImportSummaryBox(parent, summary, newRows);
  box->exec();
  // The tick is read after the box closes, whichever button closed it. It is false when no tick
  // box exists, that is, when newRows was 0 or less.
  const bool tick = box->checkBox() != nullptr && box->checkBox()->isChecked();
  // The view button is found by its object name because NewImportSummaryBox returns only the box.
  auto* view = box->findChild<QPushButton*>(QStringLiteral("ShowRefusedButton"));
  if (view != nullptr && box->clickedButton() == view) {
    TfrmRefusedLines lines(parent, summary, chooser);
    lines.exec();
  }
  return tick;
}

}  // namespace recipients
