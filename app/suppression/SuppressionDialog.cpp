/*
 * Builds a dialog with a search box over a table of suppressed entries, buttons to add, remove,
 * import and export them, and a second table of pending messages to accept or ignore. Every change
 * goes through the campaign::SuppressionList held by reference and is followed by Refresh, which
 * refills both tables from the list. Apart from the current rows, the only thing the tables carry
 * is each pending row's id. Button handlers run inside platform::qt::GuardCommand, as does the
 * constructor's first Refresh.
 */
#include "app/suppression/SuppressionDialog.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "campaign/SuppressionList.h"
#include "platform/FileReplacement.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/TextBoundary.h"

namespace app::suppression {

namespace {

// Read-only tables with whole-row selection, so handlers get their rows through SelectedRows; the
// last column stretches to fill the width.
QTableWidget* NewTable(QWidget* parent, const QString& name, const QStringList& headers) {
  auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  table->setObjectName(name);
  table->setHorizontalHeaderLabels(headers);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->setVisible(false);
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

void SetRow(QTableWidget* table, int row, const QStringList& cells) {
  // Each cell gets a new item, which the table then owns.
  for (int column = 0; column < cells.size(); ++column) table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

// The std::set orders the rows ascending and holds each one once, so callers walk them top to
// bottom and never handle a row twice.
std::set<int> SelectedRows(const QTableWidget* table) {
  std::set<int> rows;
  for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows.insert(index.row());
  return rows;
}

}  // namespace

SuppressionDialog::SuppressionDialog(campaign::SuppressionList& list, QWidget* parent) : QDialog(parent), list_(list) {
  setObjectName(QStringLiteral("SuppressionDialog"));
  setWindowTitle(QStringLiteral("退订与退信名单"));
  resize(720, 520);
  auto* layout = new QVBoxLayout(this);

  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(new QLabel(QStringLiteral("查找："), this));
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("EditSearch"));
  search_->setAccessibleName(QStringLiteral("查找"));
  search_->setPlaceholderText(QStringLiteral("地址或来源中的文字"));
  searchRow->addWidget(search_, 1);
  layout->addLayout(searchRow);
  // Any change to the text, typed or set in code, runs the search again through Refresh.
  connect(search_, &QLineEdit::textChanged, this, &SuppressionDialog::Refresh);

  entries_ = NewTable(this, QStringLiteral("TableSuppressed"),
                      {QStringLiteral("地址"), QStringLiteral("类型"), QStringLiteral("日期"), QStringLiteral("来源")});
  layout->addWidget(entries_, 2);

  auto* buttons = new QHBoxLayout;
  QPushButton* add = NewButton(this, "ButtonAdd", QStringLiteral("添加..."));
  QPushButton* remove = NewButton(this, "ButtonRemove", QStringLiteral("删除"));
  QPushButton* import = NewButton(this, "ButtonImport", QStringLiteral("导入 CSV..."));
  QPushButton* exportButton = NewButton(this, "ButtonExport", QStringLiteral("导出 CSV..."));
  for (QPushButton* button : {add, remove, import, exportButton}) buttons->addWidget(button);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, [this] { platform::qt::GuardCommand(this, [this] { Add(); }); });
  connect(remove, &QPushButton::clicked, this, [this] { platform::qt::GuardCommand(this, [this] { RemoveSelected(); }); });
  connect(import, &QPushButton::clicked, this, [this] { platform::qt::GuardCommand(this, [this] { Import(); }); });
  connect(exportButton, &QPushButton::clicked, this, [this] { platform::qt::GuardCommand(this, [this] { Export(); }); });

  layout->addWidget(new QLabel(QStringLiteral("待确认（可能是退订或退信的来信）："), this));
  pending_ = NewTable(this, QStringLiteral("TablePending"),
                      {QStringLiteral("地址"), QStringLiteral("内容"), QStringLiteral("来源"), QStringLiteral("日期")});
  layout->addWidget(pending_, 1);
  auto* decide = new QHBoxLayout;
  QPushButton* accept = NewButton(this, "ButtonAcceptPending", QStringLiteral("加入名单"));
  QPushButton* ignore = NewButton(this, "ButtonIgnorePending", QStringLiteral("忽略"));
  decide->addWidget(accept);
  decide->addWidget(ignore);
  decide->addStretch(1);
  QPushButton* close = NewButton(this, "ButtonClose", QStringLiteral("关闭"));
  decide->addWidget(close);
  layout->addLayout(decide);
  connect(accept, &QPushButton::clicked, this, [this] { platform::qt::GuardCommand(this, [this] { DecidePending(true); }); });
  connect(ignore, &QPushButton::clicked, this, [this] { platform::qt::GuardCommand(this, [this] { DecidePending(false); }); });
  // 关闭 only calls accept(). Each command has already made its change through the list, so there is
  // nothing to apply on close.
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  // The first fill comes last, once search_, entries_ and pending_ all exist, because Refresh
  // reads all three.
  platform::qt::GuardCommand(this, [this] { Refresh(); });
}

void SuppressionDialog::Refresh() {
  // The search text is trimmed first, so spaces around what was typed do not change the result.
  const std::vector<campaign::SuppressionEntry> entries =
      list_.Search(platform::qt::FromQStringLenient(search_->text().trimmed()));
  // setRowCount grows or shrinks the table to the result, and every remaining row is overwritten.
  // With 12 rows shown and a search matching 3, 3 rows are left.
  entries_->setRowCount(static_cast<int>(entries.size()));
  for (int row = 0; row < entries_->rowCount(); ++row) {
    const campaign::SuppressionEntry& entry = entries[static_cast<std::size_t>(row)];
    SetRow(entries_, row,
           {platform::qt::ToQString(entry.address), campaign::KindLabel(entry.kind), QString::fromStdString(entry.date),
            platform::qt::ToQString(entry.source)});
  }
  const std::vector<campaign::PendingEntry> pending = list_.Pending();
  pending_->setRowCount(static_cast<int>(pending.size()));
  for (int row = 0; row < pending_->rowCount(); ++row) {
    const campaign::PendingEntry& entry = pending[static_cast<std::size_t>(row)];
    SetRow(pending_, row,
           {platform::qt::ToQString(entry.address), platform::qt::ToQString(entry.detail),
            platform::qt::ToQString(entry.source), QString::fromStdString(entry.date)});
    // The pending entry's id goes in column 0 under Qt::UserRole. DecidePending names entries by
    // this id, not by their row, because rows can shift on the next Refresh.
    pending_->item(row, 0)->setData(Qt::UserRole, static_cast<qlonglong>(entry.id));
  }
}

void SuppressionDialog::AddAddress(const QString& address) {
  const QString trimmed = address.trimmed();
  // Only the presence of '@' is checked: " a@b " is trimmed to "a@b" and added, while "ab" shows a
  // message and adds nothing.
  if (!trimmed.contains(QLatin1Char('@'))) {
    platform::qt::ShowInformation(this, QStringLiteral("“%1”不是邮件地址。").arg(trimmed));
    return;
  }
  // Added as Manual with an empty third argument. Refresh shows it only if it matches the current
  // search.
  list_.Add(platform::qt::FromQString(trimmed), campaign::SuppressionKind::Manual, {});
  Refresh();
}

void SuppressionDialog::Add() {
  bool ok = false;
  const QString address =
      QInputDialog::getText(this, QStringLiteral("添加到名单"), QStringLiteral("不再发送邮件的地址："), QLineEdit::Normal,
                            QString(), &ok);
  // Cancelling leaves ok false and adds nothing. An empty answer with OK still reaches AddAddress,
  // which rejects it for lacking '@'.
  if (ok) AddAddress(address);
}

void SuppressionDialog::RemoveSelected() {
  const std::set<int> rows = SelectedRows(entries_);
  if (rows.empty()) return;
  // Asks before removing and names the number of selected rows; answering no leaves the list
  // untouched.
  if (!platform::qt::AskYesNo(this, QStringLiteral("从名单中删除选中的 %1 个地址？之后的发送会再发给它们。").arg(rows.size()),
                              false)) {
    return;
  }
  // Addresses are read from each selected row's column 0 text before the single Refresh rebuilds
  // the rows; Remove is keyed by address.
  for (const int row : rows) list_.Remove(platform::qt::FromQStringLenient(entries_->item(row, 0)->text()));
  Refresh();
}

void SuppressionDialog::ImportFile(const QString& path) {
  // QFile::encodeName turns the path into file-system bytes for platform::ReadWholeFile. The count
  // shown is what ImportCsv returns.
  const int added = list_.ImportCsv(platform::ReadWholeFile(QFile::encodeName(path).toStdString()));
  Refresh();
  platform::qt::ShowInformation(this, QStringLiteral("已导入 %1 个地址。").arg(added));
}

void SuppressionDialog::ExportFile(const QString& path) {
  // The whole CSV text from ExportCsv is handed to WriteFileReplacing in one call.
  platform::WriteFileReplacing(QFile::encodeName(path).toStdString(), list_.ExportCsv());
}

void SuppressionDialog::Import() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("导入名单"), QString(),
                                                    QStringLiteral("CSV 文件 (*.csv);;文本文件 (*.txt);;所有文件 (*)"));
  // An empty path means the file dialog was cancelled, so nothing is read.
  if (!path.isEmpty()) ImportFile(path);
}

void SuppressionDialog::Export() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出名单"), QStringLiteral("退订与退信名单.csv"),
                                                    QStringLiteral("CSV 文件 (*.csv)"));
  // As with Import, a cancelled dialog writes nothing.
  if (!path.isEmpty()) ExportFile(path);
}

void SuppressionDialog::DecidePending(bool add) {
  const std::set<int> rows = SelectedRows(pending_);
  // Every id is read from the selection before the one Refresh at the end, so deciding several
  // rows cannot shift the rows still to be read. With nothing selected, only Refresh runs.
  for (const int row : rows) {
    list_.Decide(pending_->item(row, 0)->data(Qt::UserRole).toLongLong(), add);
  }
  Refresh();
}

}  // namespace app::suppression
