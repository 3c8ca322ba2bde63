#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "recipients/ImportTally.h"

class QMessageBox;

namespace recipients {

class FileChooser;

// After an import: an information box "导入 N 个地址，跳过 M 个无效地址、K
// 个重复地址"; when lines were refused, its "查看无效行..." opens them. With
// `newRows` above 0 it offers "勾选新导入的 N 个地址", ticked; true when the
// box closed with it ticked, so the caller ticks those rows.
bool ShowImportSummary(QWidget* parent, const ImportSummary& summary, FileChooser* chooser, int newRows = 0);
// The box itself, not yet shown (objectName "ImportSummaryBox"; the button
// "ShowRefusedButton" when lines were refused; the tick box
// "TickImportedBox" when `newRows` is above 0).
std::unique_ptr<QMessageBox> NewImportSummaryBox(QWidget* parent, const ImportSummary& summary, int newRows = 0);

// The refused lines, each with its number and reason, and "保存..." to write
// the lines as they stood to a file, to be mended and imported again.
class TfrmRefusedLines : public QDialog {
  Q_OBJECT

 public:
  TfrmRefusedLines(QWidget* parent, const ImportSummary& summary, FileChooser* chooser);

  void SaveLines();

 private:
  const ImportSummary& summary_;
  FileChooser* chooser_;
};

// "第 3 行：text（reason）", one per line.
std::string RefusedLinesListing(const ImportSummary& summary);
// The refused lines as they stood, each ended by CR LF, in the code page
// when every character fits, else in UTF-8 with a byte order mark.
std::string RefusedLinesFile(const ImportSummary& summary);

}  // namespace recipients
