#include "app/recipients/RecipientCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>
#include <vector>

#include "platform/qt/Dialogs.h"
#include "app/recipients/AddEmailDialog.h"
#include "platform/FileReplacement.h"
#include "recipients/AddressFiles.h"
#include "app/recipients/ColumnMappingDialog.h"
#include "recipients/FileImport.h"
#include "app/recipients/ImportSummaryBox.h"
#include "recipients/XlsWorkbook.h"
#include "recipients/XlsxWorkbook.h"
#include "app/recipients/FileChooser.h"
#include "recipients/PubUnit.h"
#include "recipients/RecipientList.h"
#include "app/recipients/SendLogView.h"

namespace recipients {

namespace {

// The name the file system knows a chosen file by.
std::string LocalPath(const QString& file) { return QFile::encodeName(file).toStdString(); }

std::vector<int> SelectedRows(const QTreeView* view) {
  std::vector<int> rows;
  const QItemSelectionModel* selection = view->selectionModel();
  if (selection == nullptr) return rows;
  for (const QItemSelectionRange& range : selection->selection()) {
    if (range.parent().isValid()) continue;
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

std::vector<int> CheckedRows(const TRecipientList& list) {
  std::vector<int> rows;
  for (int row = 0; row < list.Count(); ++row) {
    if (list.Checked(row)) rows.push_back(row);
  }
  return rows;
}

// With rows ticked, 删除 may mean the ticked rows or the selected ones: the
// user says which. Nothing when the user gives up.
std::vector<int> AskWhichRowsToDelete(QWidget* owner, std::vector<int> selected, std::vector<int> ticked) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), QStringLiteral("要删除哪些邮件地址？"),
                  QMessageBox::Cancel, owner);
  box.setObjectName(QStringLiteral("DeleteWhichBox"));
  box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
  QPushButton* tickedButton =
      box.addButton(QStringLiteral("删除勾选的 %1 个地址").arg(ticked.size()), QMessageBox::ActionRole);
  tickedButton->setObjectName(QStringLiteral("DeleteTickedButton"));
  QPushButton* selectedButton = nullptr;
  if (!selected.empty()) {
    selectedButton = box.addButton(QStringLiteral("删除选中的 %1 个地址").arg(selected.size()), QMessageBox::ActionRole);
    selectedButton->setObjectName(QStringLiteral("DeleteSelectedButton"));
  }
  box.setDefaultButton(QMessageBox::Cancel);
  box.exec();
  if (box.clickedButton() == tickedButton) return ticked;
  if (selectedButton != nullptr && box.clickedButton() == selectedButton) return selected;
  return {};
}

// Shows the address dialog, filled with the given texts, and tells whether
// it closed with OK; its result is then in PubName() and PubEmail(). The
// dialog deletes itself when it closes.
bool RunAddressDialog(QWidget* owner, const std::string& name, const std::string& address) {
  auto* dialog = new TfrmAddEmail(owner);
  dialog->SetTexts(name, address);
  return dialog->exec() == QDialog::Accepted;
}

TfrmColumnMapping::Rows FirstFields(const std::vector<TableRow>& rows) {
  TfrmColumnMapping::Rows preview;
  for (size_t i = 0; i < rows.size() && i < kPreviewRows; ++i) preview.push_back(rows[i].Fields());
  return preview;
}

// A text file: address lines as they always were, or a table whose columns
// the user confirms when they are not obvious. Nothing when cancelled.
std::optional<ImportSummary> ImportTextFile(QWidget* owner, std::string bytes, const std::string& path,
                                            TRecipientList& list) {
  const TextImportPlan plan = PlanTextImport(std::move(bytes), path);
  ColumnMapping mapping = plan.guess.mapping;
  if (plan.IsTable() && !plan.guess.obvious) {
    TfrmColumnMapping dialog(owner, plan.preview, plan.guess);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    mapping = dialog.Mapping();
  }
  return RunTextImport(plan, mapping, list);
}

// An .xlsx or .xls workbook: the first sheet, or the one the user picks.
template <class Workbook>
std::optional<ImportSummary> ImportWorkbook(QWidget* owner, const std::string& path, TRecipientList& list) {
  const Workbook book = Workbook::Open(path);
  std::vector<TableRow> rows = book.ReadSheet(0);
  const ColumnGuess guess = GuessColumns(FirstFields(rows));
  ColumnMapping mapping = guess.mapping;
  if (!guess.obvious || book.SheetNames().size() > 1) {
    TfrmColumnMapping dialog(owner, FirstFields(rows), guess, book.SheetNames(),
                             [&book](int sheet) { return FirstFields(book.ReadSheet(static_cast<size_t>(sheet))); });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    mapping = dialog.Mapping();
    if (dialog.Sheet() != 0) rows = book.ReadSheet(static_cast<size_t>(dialog.Sheet()));
  }
  return RunTableImport(rows, mapping, list, path);
}

}  // namespace

RecipientCommands::RecipientCommands(QWidget* owner, QTreeView* view, TRecipientList* list, QLabel* countLabel,
                                     FileChooser* chooser, QObject* parent)
    : QObject(parent), owner_(owner), view_(view), list_(list), countLabel_(countLabel), chooser_(chooser) {
  // Whatever fills or empties the list (a command, an import, a resume, a
  // draft) goes through the model: the count follows it from there.
  connect(list_, &QAbstractItemModel::rowsInserted, this, &RecipientCommands::ShowAddressCount);
  connect(list_, &QAbstractItemModel::rowsRemoved, this, &RecipientCommands::ShowAddressCount);
  connect(list_, &QAbstractItemModel::modelReset, this, &RecipientCommands::ShowAddressCount);
  ShowAddressCount();
}

void RecipientCommands::Add() {
  if (!editingEnabled_) return;
  if (!RunAddressDialog(owner_, std::string(), std::string())) return;
  list_->Append(PubName(), PubEmail());
}

void RecipientCommands::Edit() {
  if (!editingEnabled_) return;
  const std::vector<int> selected = SelectedRows(view_);
  if (selected.size() != 1) return;
  const int row = selected.front();
  const TRecipientItem item = list_->Row(row);
  if (RunAddressDialog(owner_, item.name, item.address) && row < list_->Count()) {
    list_->SetName(row, PubName());
    list_->SetAddress(row, PubEmail());
  }
}

void RecipientCommands::Delete() {
  if (!editingEnabled_) return;
  std::vector<int> selected = SelectedRows(view_);
  std::vector<int> ticked = CheckedRows(*list_);
  if (!ticked.empty()) {
    list_->RemoveRows(AskWhichRowsToDelete(owner_, std::move(selected), std::move(ticked)));
  } else if (!selected.empty() && platform::qt::AskYesNo(owner_, QStringLiteral("是否删除选中的邮件地址！"), false)) {
    list_->RemoveRows(selected);
  }
}

void RecipientCommands::ImportFromFile() {
  if (!editingEnabled_) return;
  const std::optional<QString> file = chooser_->ChooseOpenFile(owner_, QString::fromUtf8(kImportFilter));
  if (!file) return;
  platform::qt::GuardCommand(owner_, [&] {
    // Read first: a file that cannot be read leaves the list as it was.
    const std::string path = LocalPath(*file);
    std::string bytes = platform::ReadWholeFile(path);
    std::optional<ImportSummary> summary;
    if (XlsWorkbook::LooksLikeXls(bytes)) {
      std::string().swap(bytes);
      summary = ImportWorkbook<XlsWorkbook>(owner_, path, *list_);
    } else if (XlsxWorkbook::LooksLikeZip(bytes)) {
      std::string().swap(bytes);
      summary = ImportWorkbook<XlsxWorkbook>(owner_, path, *list_);
    } else {
      summary = ImportTextFile(owner_, std::move(bytes), path, *list_);
    }
    if (!summary) return;
    // A cell may name a file beside the list, as bulkmail-send reads it.
    list_->SetSourceFolder(QFileInfo(*file).absolutePath().toStdString());
    // The rows come in unticked, the last ones of the list.
    const int added = static_cast<int>(std::min<std::size_t>(summary->added, static_cast<std::size_t>(list_->Count())));
    if (ShowImportSummary(owner_, *summary, chooser_, added)) {
      // Rows whose address gets no more mail stay unticked, as 全选 leaves them.
      for (int row = list_->Count() - added; row < list_->Count(); ++row) {
        if (!list_->Suppressed(row)) list_->SetChecked(row, true);
      }
    }
  });
}

void RecipientCommands::SaveToFile() {
  const char* filter = list_->HasFields() ? kTableFilter : kListFilter;
  const std::optional<QString> file = chooser_->ChooseSaveFile(owner_, QString::fromUtf8(filter), true);
  if (!file) return;
  platform::qt::GuardCommand(owner_, [&] {
    WriteListFile(LocalPath(*file), *list_);
  });
}

void RecipientCommands::CheckAll() { list_->CheckAll(); }

void RecipientCommands::UncheckAll() { list_->UncheckAll(); }

void RecipientCommands::Invert() { list_->InvertChecks(); }

void RecipientCommands::ShowAddressCount() {
  countLabel_->setText(QStringLiteral("地址总数：") + QString::number(list_->Count()));
}

void RecipientCommands::SetEditingEnabled(bool enabled) {
  if (editingEnabled_ == enabled) return;
  editingEnabled_ = enabled;
  emit EditingEnabledChanged(enabled);
}

LogCommands::LogCommands(RecipientCommands* recipients, QObject* parent) : QObject(parent), recipients_(recipients) {}

void LogCommands::Save(SendLogView* log) {
  QWidget* owner = recipients_->Owner();
  const std::optional<QString> file =
      recipients_->Chooser().ChooseSaveFile(owner, QString::fromUtf8(RecipientCommands::kListFilter), true);
  if (!file) return;
  platform::qt::GuardCommand(owner, [&] { platform::WriteFileReplacing(LocalPath(*file), LogFileText(log->Lines())); });
}

void LogCommands::WriteBack(SendLogView* log) {
  if (!recipients_->EditingEnabled()) return;
  const QString question = QStringLiteral("此操作将清除当前发送列表的所有地址！是否继续？");
  if (!platform::qt::AskYesNo(recipients_->Owner(), question, true)) return;
  LoadLogIntoList(recipients_->List(), log->Lines());
}

void LogCommands::Clear(SendLogView* log) {
  if (platform::qt::AskYesNo(recipients_->Owner(), QStringLiteral("确实要清除！"), true)) log->ClearLines();
}

}  // namespace recipients
