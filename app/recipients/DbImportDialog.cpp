/*
 * Runs a modeless dialog that fills the recipient list from one table of a database or of a picked
 * SQLite, Access or CSV file. A connection comes either from the "..." editor or from a picked
 * file, and both paths go through ConnectWith, which opens the DbSource and lists its tables.
 * Choosing a table fills the name and e-mail combos and tableFields_, and ShowOtherFields lists
 * the remaining fields with tick boxes whose state lives in unticked_. 确定 builds a statement from
 * the choices, queries it, replaces the list, hides the dialog, updates the address count and
 * shows the import summary.
 */
#include "app/recipients/DbImportDialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include "platform/qt/Dialogs.h"
#include "platform/qt/TextBoundary.h"
#include "app/recipients/ConnectionEditor.h"
#include "recipients/DbFile.h"
#include "recipients/ImportStatement.h"
#include "app/recipients/ImportSummaryBox.h"
#include "recipients/RecipientList.h"

namespace recipients {

namespace {

using platform::qt::FromQString;
using platform::qt::ToQString;

constexpr int kClientWidth = 445;
// Below the row of 打开数据库文件….
constexpr int kTop = 36;
// The fixed client height, 390 + 36 = 426, makes room for the open-file row that kTop pushes
// everything below.
constexpr int kClientHeight = 390 + kTop;

// Each label is 66 by 21 and becomes its field's buddy; its text also becomes the field's
// accessible name.
QLabel* NewLabel(QWidget* parent, const QString& text, int x, int y, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, 66, 21);
  label->setBuddy(buddy);
  buddy->setAccessibleName(text);
  return label;
}

// The combos are editable so a name that is not listed can still be typed; they sit at x 80 to
// line up with the labels in the 12 to 78 column.
QComboBox* NewCombo(QWidget* parent, const char* objectName, int y) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(objectName));
  combo->setEditable(true);
  // The lists only offer names: typing neither completes a name nor adds one.
  combo->setCompleter(nullptr);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setGeometry(80, y, 337, 22);
  return combo;
}

QPushButton* NewButton(QWidget* parent, const QString& text, const char* objectName, QRect geometry) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(objectName));
  button->setGeometry(geometry);
  button->setAutoDefault(false);
  return button;
}

// The default editor runner; SetConnectionEditorRunner can put another in its place.
std::optional<std::string> RunConnEditForm(QWidget* parent, const std::string& current) {
  return TConnEditForm::Edit(parent, QStringLiteral("编辑连接字符串"), current);
}

}  // namespace

// The signal blocker keeps clear, addItems and the edit below from firing ComboBox1Change or
// ShowOtherFields. setCurrentIndex(-1) is needed because adding items to an empty combo selects
// the first one and overwrites the text. For example, typed "Users" with new items {"a", "b"}
// still shows "Users".
void ReplaceItemsKeepingText(QComboBox* combo, const QStringList& items) {
  const QSignalBlocker blocker(combo);
  const QString text = combo->currentText();
  combo->clear();
  combo->addItems(items);
  combo->setCurrentIndex(-1);
  combo->setEditText(text);
}

TfrmImportFromDB::TfrmImportFromDB(QWidget* parent, TRecipientList* list, std::function<void()> showAddressCount)
    : QDialog(parent),
      list_(list),
      showAddressCount_(std::move(showAddressCount)),
      runEditor_(RunConnEditForm),
      chooser_(&qtChooser_) {
  setObjectName(QStringLiteral("frmImportFromDB"));
  setWindowTitle(QStringLiteral("从数据库导入邮件地址"));
  setModal(false);
  BuildControls();
  setFixedSize(kClientWidth, kClientHeight);
  // This runs after setFixedSize so rect() has the final size for centring; with no primary screen
  // the dialog keeps its default position.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void TfrmImportFromDB::BuildControls() {
  auto* openFile = NewButton(this, QStringLiteral("打开数据库文件…"), "OpenDbFileButton", QRect(8, 8, 130, 26));
  openFile->setToolTip(QStringLiteral("直接选择 SQLite 数据库、Access 数据库（.mdb/.accdb）或 CSV 文件"));
  auto* openHint = new QLabel(QStringLiteral("SQLite、Access 或 CSV 文件；数据库服务器请填连接字符串"), this);
  openHint->setGeometry(146, 8, 291, 26);
  openHint->setWordWrap(true);
  edit1_ = new QLineEdit(this);
  edit1_->setObjectName(QStringLiteral("Edit1"));
  edit1_->setGeometry(80, 10 + kTop, 322, 22);
  NewLabel(this, QStringLiteral("连接字符串"), 8, 10 + kTop, edit1_);
  auto* dots = NewButton(this, QStringLiteral("..."), "RzBitBtn1", QRect(407, 9 + kTop, 30, 24));
  dots->setAccessibleName(QStringLiteral("编辑连接字符串"));

  auto* group = new QGroupBox(QStringLiteral("导入选项"), this);
  group->setGeometry(8, 42 + kTop, 429, 304);
  comboBox1_ = NewCombo(group, "ComboBox1", 22);
  comboBox2_ = NewCombo(group, "ComboBox2", 50);
  comboBox3_ = NewCombo(group, "ComboBox3", 78);
  memo1_ = new QPlainTextEdit(group);
  memo1_->setObjectName(QStringLiteral("Memo1"));
  memo1_->setGeometry(80, 106, 337, 88);
  memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo1_->setTabChangesFocus(true);
  memo1_->setToolTip(QStringLiteral("在此处输入SQL语句，注意不要包含WHERE\n举例：Email like '%@%' and Length(Email) > 3"));
  NewLabel(group, QStringLiteral("选择表名"), 12, 22, comboBox1_);
  NewLabel(group, QStringLiteral("姓名字段"), 12, 50, comboBox2_);
  NewLabel(group, QStringLiteral("邮件字段"), 12, 78, comboBox3_);
  NewLabel(group, QStringLiteral("SQL条件"), 12, 106, memo1_);
  otherFields_ = new QListWidget(group);
  otherFields_->setObjectName(QStringLiteral("OtherFields"));
  otherFields_->setGeometry(80, 202, 337, 92);
  otherFields_->setToolTip(QStringLiteral("勾选的字段随地址一起导入，可在邮件中用 <%字段名%> 引用"));
  NewLabel(group, QStringLiteral("其他字段"), 12, 202, otherFields_);

  auto* ok = NewButton(this, QStringLiteral("确定"), "RzBitBtn2", QRect(274, 356 + kTop, 75, 26));
  ok->setDefault(true);
  auto* cancel = NewButton(this, QStringLiteral("取消"), "RzBitBtn3", QRect(362, 356 + kTop, 75, 26));

  connect(openFile, &QPushButton::clicked, this, &TfrmImportFromDB::OpenDatabaseFile);
  connect(dots, &QPushButton::clicked, this, &TfrmImportFromDB::RzBitBtn1Click);
  // Any change to the name or e-mail text rebuilds the other-field list, so the chosen fields drop
  // out of it.
  connect(comboBox1_, &QComboBox::editTextChanged, this, &TfrmImportFromDB::ComboBox1Change);
  connect(comboBox2_, &QComboBox::editTextChanged, this, &TfrmImportFromDB::ShowOtherFields);
  connect(comboBox3_, &QComboBox::editTextChanged, this, &TfrmImportFromDB::ShowOtherFields);
  // Unticks are remembered by field name, not by item, so they survive every rebuild and carry
  // over to another table with the same field names.
  connect(otherFields_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (item->checkState() == Qt::Checked) {
      unticked_.remove(item->text());
    } else {
      unticked_.insert(item->text());
    }
  });
  connect(ok, &QPushButton::clicked, this, &TfrmImportFromDB::RzBitBtn2Click);
  connect(cancel, &QPushButton::clicked, this, &TfrmImportFromDB::RzBitBtn3Click);
}

void TfrmImportFromDB::ShowOrRaise() {
  show();
  raise();
  activateWindow();
}

// When Edit1 still shows the text ConnectWith put there, the editor gets shownFor_, the string
// with its password; any other text, or an empty shownFor_, is passed as typed. The connection
// string is set before the editor runs, so it stays set even when the editor is cancelled.
void TfrmImportFromDB::RzBitBtn1Click() {
  platform::qt::GuardCommand(this, [this] {
    const std::string typed = FromQString(edit1_->text());
    connection_.SetConnectionString(typed == shownString_ && !shownFor_.empty() ? shownFor_ : typed);
    const std::optional<std::string> edited = runEditor_(this, connection_.ConnectionString());
    if (edited) ConnectWith(*edited);
  });
}

// Only the table combo is refilled after a successful connection; the field combos keep their
// items until a table is chosen.
void TfrmImportFromDB::ConnectWith(const std::string& text) {
  connection_.SetConnectionString(text);
  try {
    connection_.Open();
  } catch (...) {
    // The lists named another database's tables and fields.
    ReplaceItemsKeepingText(comboBox1_, {});
    ReplaceItemsKeepingText(comboBox2_, {});
    ReplaceItemsKeepingText(comboBox3_, {});
    throw;
  }
  shownString_ = connection_.ReportedString();
  shownFor_ = connection_.ResolvedString();
  edit1_->setText(ToQString(shownString_));
  // Moving the cursor to 0 shows the start of a long string.
  edit1_->setCursorPosition(0);
  ReplaceItemsKeepingText(comboBox1_, connection_.TableNames());
}

// A cancelled file choice returns before anything is touched.
void TfrmImportFromDB::OpenDatabaseFile() {
  const std::optional<QString> file = chooser_->ChooseOpenFile(
      this, QStringLiteral("数据库文件|*.db;*.sqlite;*.sqlite3;*.db3;*.mdb;*.accdb;*.csv;*.tsv;*.txt|所有文件|*.*"));
  if (!file) return;
  platform::qt::GuardCommand(this, [this, &file] {
    // A CSV file's copy replaces the one the connection may have open.
    connection_.Close();
    ConnectWith(ConnectionStringOfFile(*file, csvCopies_.filePath(QStringLiteral("csv.sqlite"))));
    if (comboBox1_->count() == 0) throw DbError("数据库文件中没有表");
    {
      // The blocker stops this index change from calling ComboBox1Change through editTextChanged,
      // so the call below runs once.
      const QSignalBlocker blocker(comboBox1_);
      comboBox1_->setCurrentIndex(0);
    }
    ComboBox1Change(comboBox1_->currentText());
    // The guess reads tableFields_, which ComboBox1Change has just set. Each setEditText fires
    // ShowOtherFields, so the guessed fields leave the other-field list.
    const GuessedFields guess = GuessNameAndEmailFields(tableFields_);
    comboBox2_->setEditText(guess.name);
    comboBox3_->setEditText(guess.email);
  });
}

// This runs on every edit-text change, including each keystroke, and asks the connection for that
// name's fields. tableFields_ changes only after FieldNames returns, so a throw keeps the previous
// fields.
void TfrmImportFromDB::ComboBox1Change(const QString& text) {
  platform::qt::GuardCommand(this, [this, &text] {
    const QStringList fields = connection_.FieldNames(text);
    ReplaceItemsKeepingText(comboBox2_, fields);
    ReplaceItemsKeepingText(comboBox3_, fields);
    tableFields_ = fields;
    ShowOtherFields();
  });
}

// The list is rebuilt with signals blocked so setting each tick does not reach the unticked_
// handler. For example, with fields {Name, Email, City} and the combos on Name and Email, only
// City is listed. The match is exact and case-sensitive.
void TfrmImportFromDB::ShowOtherFields() {
  const QSignalBlocker blocker(otherFields_);
  otherFields_->clear();
  for (const QString& field : tableFields_) {
    if (field == comboBox2_->currentText() || field == comboBox3_->currentText()) continue;
    auto* item = new QListWidgetItem(field, otherFields_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(unticked_.contains(field) ? Qt::Unchecked : Qt::Checked);
  }
}

QStringList TfrmImportFromDB::TickedOtherFields() const {
  QStringList ticked;
  for (int i = 0; i < otherFields_->count(); ++i) {
    const QListWidgetItem* item = otherFields_->item(i);
    if (item->checkState() == Qt::Checked) ticked << item->text();
  }
  return ticked;
}

std::string TfrmImportFromDB::ConditionBytes() const {
  // The memo's lines, joined by CR LF as the user's condition is kept.
  QString text = memo1_->toPlainText();
  // For example, "a\nb" becomes "a\r\nb".
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return FromQString(text);
}

void TfrmImportFromDB::RzBitBtn2Click() {
  platform::qt::GuardCommand(this, [this] { Import(); });
}

void TfrmImportFromDB::Import() {
  ImportChoice choice;
  choice.table = FromQString(comboBox1_->currentText());
  choice.nameField = FromQString(comboBox2_->currentText());
  choice.emailField = FromQString(comboBox3_->currentText());
  choice.condition = ConditionBytes();
  // Only the table and the e-mail field are required; a blank name field goes through. The list is
  // not touched when they are missing.
  if (IsBlank(choice.table) || IsBlank(choice.emailField)) {
    platform::qt::ShowInformation(this, QStringLiteral("请指定表名和邮件字段。"), QStringLiteral("提示"));
    return;
  }
  // Only names the table listed are ever put into the statement, quoted.
  std::vector<std::string> fieldNames;
  // Each ticked field goes both into the choice and into the column names handed to the list.
  for (const QString& field : TickedOtherFields()) {
    choice.otherFields.push_back(FromQString(field));
    fieldNames.push_back(field.toStdString());
  }
  connection_.LocateTable(choice);
  const std::string statement = BuildImportStatement(choice, connection_.Quoting());
  DbRecords records = connection_.Query(statement);
  const ImportSummary summary = ReplaceListWithRecords(*list_, records, HasNameColumn(choice), std::move(fieldNames));
  // The dialog hides before the summary box opens, and that box is parented to the dialog's
  // parent.
  hide();
  showAddressCount_();
  ShowImportSummary(parentWidget(), summary, chooser_);
}

// 取消 only hides the dialog; texts, lists and the connection stay for the next showing.
void TfrmImportFromDB::RzBitBtn3Click() { hide(); }

}  // namespace recipients
