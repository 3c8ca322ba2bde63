/*
 * A dialog asks which preview column holds the name and which holds the e-mail address, and
 * whether the first row is a header. For a workbook with more than one sheet, it also offers a
 * sheet combo. The constructor fills the combos and the preview table from the given rows and
 * guess. Changing the sheet fetches that sheet's rows through the SheetPreview callback and fills
 * everything again from a fresh guess. After the dialog is accepted, the caller reads Mapping()
 * and Sheet(). Accept only closes the dialog once an e-mail column is chosen.
 */
#include "app/recipients/ColumnMappingDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace recipients {

namespace {

// Treats the std::string as UTF-8, which is how the preview rows arrive.
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// Rows may be ragged, so the widest row sets the column count. An empty preview gives 0.
int Width(const TfrmColumnMapping::Rows& rows) {
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  return static_cast<int>(width);
}

// "第 2 列（邮箱）": the column's number and its first value.
QString ColumnCaption(const TfrmColumnMapping::Rows& rows, int column) {
  QString caption = QStringLiteral("第 %1 列").arg(column + 1);
  // The caption uses the first row even when it is not marked as a header. An empty first cell, or
  // a first row too short for this column, gives only "第 3 列"-style text. Longer values are cut to
  // 20 characters.
  if (!rows.empty() && static_cast<size_t>(column) < rows.front().size() && !rows.front()[column].empty()) {
    caption += QStringLiteral("（%1）").arg(Q(rows.front()[static_cast<size_t>(column)]).left(20));
  }
  return caption;
}

QComboBox* NewCombo(QWidget* parent, const char* objectName) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(objectName));
  return combo;
}

}  // namespace

TfrmColumnMapping::TfrmColumnMapping(QWidget* parent, Rows preview, const ColumnGuess& guess,
                                     std::vector<std::string> sheetNames, SheetPreview sheetPreview)
    : QDialog(parent), preview_(std::move(preview)), sheetPreview_(std::move(sheetPreview)) {
  setObjectName(QStringLiteral("frmColumnMapping"));
  setWindowTitle(QStringLiteral("选择导入的列"));
  auto* form = new QFormLayout;
  // A single sheet, or none, gets no combo, and Sheet() then reports 0.
  if (sheetNames.size() > 1) {
    sheet_ = NewCombo(this, "SheetCombo");
    for (const std::string& name : sheetNames) sheet_->addItem(Q(name));
    form->addRow(QStringLiteral("工作表"), sheet_);
    sheet_->setAccessibleName(QStringLiteral("工作表"));
  }
  nameColumn_ = NewCombo(this, "NameColumnCombo");
  nameColumn_->setAccessibleName(QStringLiteral("姓名列"));
  emailColumn_ = NewCombo(this, "EmailColumnCombo");
  emailColumn_->setAccessibleName(QStringLiteral("邮件地址列"));
  form->addRow(QStringLiteral("姓名列"), nameColumn_);
  form->addRow(QStringLiteral("邮件地址列"), emailColumn_);
  headerRow_ = new QCheckBox(QStringLiteral("第一行是标题，不导入"), this);
  headerRow_->setObjectName(QStringLiteral("HeaderRowCheck"));

  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("PreviewTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAccessibleName(QStringLiteral("前几行预览"));
  table_->verticalHeader()->setVisible(false);

  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("ProblemLabel"));
  // Holds the reason the dialog refuses to close. ShowRows empties it.
  problem_->setStyleSheet(QStringLiteral("color: #c00000;"));

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OkButton"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  connect(ok, &QPushButton::clicked, this, &TfrmColumnMapping::Accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("请指明哪一列是姓名、哪一列是邮件地址："), this));
  layout->addLayout(form);
  layout->addWidget(headerRow_);
  layout->addWidget(new QLabel(QStringLiteral("前几行预览："), this));
  layout->addWidget(table_);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
  resize(560, 420);

  ShowRows(guess);
  // Connected only after the combo is filled, because adding the first item selects it and would
  // otherwise reload sheet 0 over the preview and guess just given.
  if (sheet_ != nullptr) {
    connect(sheet_, &QComboBox::currentIndexChanged, this, &TfrmColumnMapping::SheetChanged);
  }
}

void TfrmColumnMapping::ShowRows(const ColumnGuess& guess) {
  // At least one column is always offered, even for an empty preview.
  const int width = std::max(Width(preview_), 1);
  nameColumn_->clear();
  emailColumn_->clear();
  // Only the name combo has "（无）" with data -1; the e-mail combo has no such entry.
  nameColumn_->addItem(QStringLiteral("（无）"), -1);
  for (int column = 0; column < width; ++column) {
    nameColumn_->addItem(ColumnCaption(preview_, column), column);
    emailColumn_->addItem(ColumnCaption(preview_, column), column);
  }
  // findData returns -1 for a column that is not listed, such as a guess of 5 in a 3-column
  // preview. setCurrentIndex(-1) then leaves the combo blank, and Mapping() reads it as -1.
  nameColumn_->setCurrentIndex(nameColumn_->findData(guess.mapping.nameColumn));
  emailColumn_->setCurrentIndex(emailColumn_->findData(guess.mapping.emailColumn));
  headerRow_->setChecked(guess.mapping.headerRow);

  // Clearing removes both the old cells and the old headers before the new width is set. Cells
  // past the end of a short row stay empty.
  table_->clear();
  table_->setColumnCount(width);
  table_->setRowCount(static_cast<int>(preview_.size()));
  QStringList headers;
  for (int column = 0; column < width; ++column) headers << QStringLiteral("第 %1 列").arg(column + 1);
  table_->setHorizontalHeaderLabels(headers);
  for (size_t r = 0; r < preview_.size(); ++r) {
    for (size_t c = 0; c < preview_[r].size(); ++c) {
      table_->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(Q(preview_[r][c])));
    }
  }
  problem_->clear();
}

void TfrmColumnMapping::SheetChanged(int sheet) {
  // A negative index comes from a combo with no selection. Without a callback, the sheet cannot be
  // loaded.
  if (!sheetPreview_ || sheet < 0) return;
  preview_ = sheetPreview_(sheet);
  // A new guess replaces whatever the user had chosen for the previous sheet.
  ShowRows(GuessColumns(preview_));
}

ColumnMapping TfrmColumnMapping::Mapping() const {
  ColumnMapping mapping;
  // A blank combo has no current data, which maps to -1, the same as "（无）".
  mapping.nameColumn = nameColumn_->currentData().isValid() ? nameColumn_->currentData().toInt() : -1;
  mapping.emailColumn = emailColumn_->currentData().isValid() ? emailColumn_->currentData().toInt() : -1;
  mapping.headerRow = headerRow_->isChecked();
  return mapping;
}

int TfrmColumnMapping::Sheet() const { return sheet_ == nullptr ? 0 : sheet_->currentIndex(); }

void TfrmColumnMapping::Accept() {
  // The e-mail column is required and the name column is not. The dialog stays open with the
  // reason shown.
  if (Mapping().emailColumn < 0) {
    problem_->setText(QStringLiteral("请选择邮件地址所在的列。"));
    return;
  }
  accept();
}

}  // namespace recipients
