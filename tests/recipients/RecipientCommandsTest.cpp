/*
 * Drives RecipientCommands and LogCommands against a real list model, tree view and count label,
 * with a FakeChooser supplying file names and each modal window answered from inside its own event
 * loop. Every AnswerNextModal, AnswerBox or AnswerAddressDialog call must come before the command
 * that opens the window, because the command blocks until the window closes. The answer records
 * what it saw into a shared_ptr struct that the test reads after the command returns.
 * NoModalExpected scopes assert that a command opens nothing. The checks cover the rows, their
 * marks and status images, the count label, the files written and the boxes' texts, icons and
 * default buttons.
 */
#include "app/recipients/RecipientCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <deque>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "ModalAnswer.h"
#include "platform/CodePage.h"
#include "platform/System.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/TextBoundary.h"
#include "app/recipients/AddEmailDialog.h"
#include "app/recipients/ColumnMappingDialog.h"
#include "app/recipients/ImportSummaryBox.h"
#include "app/recipients/FileChooser.h"
#include "recipients/RecipientList.h"
#include "app/recipients/RecipientListView.h"
#include "app/recipients/SendLogView.h"

namespace recipients {
namespace {

using testing::AnswerNextModal;
using testing::NoModalExpected;

// Turns UTF-8 literals into the GBK bytes the list stores names in; the dialogs show those names
// as Unicode.
std::string Gbk(const char* utf8) { return platform::CodePage::Get(platform::CodePage::Kind::Gbk).FromUtf8(utf8); }


// Hands out the file names a test scripted and records what it was asked.
class FakeChooser : public FileChooser {
 public:
  // std::nullopt in the queue stands for a chooser the user cancelled.
  std::deque<std::optional<QString>> answers;
  QStringList filters;
  std::vector<bool> confirmOverwrite;
  int opens = 0;
  int saves = 0;

  std::optional<QString> ChooseOpenFile(QWidget*, const QString& filter) override {
    ++opens;
    return Next(filter);
  }
  std::optional<QString> ChooseSaveFile(QWidget*, const QString& filter, bool confirm) override {
    ++saves;
    confirmOverwrite.push_back(confirm);
    return Next(filter);
  }

 private:
  std::optional<QString> Next(const QString& filter) {
    filters << filter;
    // An exhausted queue behaves like a cancelled chooser rather than failing.
    if (answers.empty()) return std::nullopt;
    std::optional<QString> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// What a question or error box showed, and the button that answered it.
struct BoxSeen {
  bool seen = false;
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// The box is answered inside its own loop: its caption, text, icon and default button are copied
// first, then the given standard button, which the box must have, is clicked. standardButton turns
// the default push button back into its enum, so No and Yes can be compared.
std::shared_ptr<BoxSeen> AnswerBox(QMessageBox::StandardButton answer) {
  auto seen = std::make_shared<BoxSeen>();
  AnswerNextModal<QMessageBox>([seen, answer](QMessageBox* box) {
    seen->seen = true;
    seen->caption = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    seen->defaultButton = box->standardButton(box->defaultButton());
    box->button(answer)->click();
  });
  // The shared pointer outlives both this call and the lambda's copy, so the test can read the
  // record after the command returns.
  return seen;
}

// Types into the address dialog and presses a button; the first press of OK
// may be refused, which is recorded before cancelling.
struct DialogSeen {
  bool seen = false;
  QString caption, name, address;
  bool stayedOpenAfterOk = false;
  QString refusal;  // the message that refused OK
};

// Records the texts the dialog opened with, then overwrites both edits.
std::shared_ptr<DialogSeen> AnswerAddressDialog(const QString& name, const QString& address, bool pressOk) {
  auto seen = std::make_shared<DialogSeen>();
  AnswerNextModal<TfrmAddEmail>([=](TfrmAddEmail* dialog) {
    auto* edit1 = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* edit2 = dialog->findChild<QLineEdit*>(QStringLiteral("Edit2"));
    seen->seen = true;
    seen->caption = dialog->windowTitle();
    seen->name = edit1->text();
    seen->address = edit2->text();
    edit1->setText(name);
    edit2->setText(address);
    if (pressOk) {
      // When the dialog's own check will refuse the address, its message box opens inside the OK
      // click, so that box's answer is queued before the click; the refusal text is kept for the
      // test.
      if (!TfrmAddEmail::RefusalOf(platform::qt::FromQString(address)).empty()) {
        AnswerNextModal<QMessageBox>([seen](QMessageBox* box) {
          seen->refusal = box->text();
          box->accept();
        });
      }
      dialog->findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->click();
      // A dialog still visible after OK means OK was refused; in that case, and when OK is not
      // pressed at all, the second button closes the dialog without a change to the list.
      seen->stayedOpenAfterOk = dialog->isVisible();
      if (!seen->stayedOpenAfterOk) return;
    }
    dialog->findChild<QPushButton*>(QStringLiteral("RzBitBtn2"))->click();
  });
  return seen;
}

std::string Slurp(const QString& path) {
  // Binary mode keeps CRLF and GBK bytes exactly as written; a missing file reads as an empty
  // string.
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const QString& path, const std::string& bytes) {
  // Truncates any earlier content, so each test file holds just these bytes.
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  out << bytes;
}

class RecipientCommandsTest : public ::testing::Test {
 protected:
  // The application title becomes the caption of error boxes, which
  // ImportCancelledOrUnreadableLeavesTheList checks; the view is tied to the list before any test
  // runs a command.
  RecipientCommandsTest() {
    platform::qt::SetApplicationTitle(QStringLiteral("邮件群发工具"));
    ConfigureRecipientListView(&view_, &list_);
  }

  // The label follows the list whatever changes it.
  QString CountText() const { return QStringLiteral("地址总数：%1").arg(list_.Count()); }

  void AddRows(std::initializer_list<std::pair<std::string, std::string>> rows) {
    for (const auto& [name, address] : rows) list_.Append(name, address);
  }
  // Clears the old selection first, so only the listed rows end up selected.
  void Select(std::initializer_list<int> rows) {
    view_.selectionModel()->clearSelection();
    for (int row : rows) SelectRow(&view_, row, true);
  }
  std::vector<std::string> Addresses() const {
    std::vector<std::string> addresses;
    for (const TRecipientItem& row : list_.Rows()) addresses.push_back(row.address);
    return addresses;
  }
  QString File(const char* name) const { return QDir(dir_.path()).filePath(QString::fromUtf8(name)); }

  // Declared first, so the simplified Chinese system is in force before any other member is built.
  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
  QTemporaryDir dir_;
  QWidget owner_;
  TRecipientList list_;
  QTreeView view_;
  QLabel label_;
  FakeChooser chooser_;
  // Declared last: every pointer it takes refers to a member already constructed, and it is
  // destroyed before them.
  RecipientCommands commands_{&owner_, &view_, &list_, &label_, &chooser_};
};

// --- add, edit, delete ------------------------------------------------------

TEST_F(RecipientCommandsTest, AddThroughTheDialog) {
  auto dialog = AnswerAddressDialog(QStringLiteral("张三"), QStringLiteral("zhang@example.cn"), true);
  commands_.Add();
  ASSERT_TRUE(dialog->seen);
  EXPECT_EQ(dialog->caption, QStringLiteral("添加邮件地址"));
  // The add dialog opens with both edits empty.
  EXPECT_TRUE(dialog->name.isEmpty());
  EXPECT_TRUE(dialog->address.isEmpty());
  ASSERT_EQ(list_.Count(), 1);
  // The name is stored in GBK; a new row is unchecked, with status image 0.
  EXPECT_EQ(list_.Row(0), (TRecipientItem{Gbk("张三"), "zhang@example.cn", false, 0}));
  EXPECT_EQ(label_.text(), QStringLiteral("地址总数：1"));

  // The same again is a second row.
  AnswerAddressDialog(QStringLiteral("张三"), QStringLiteral("zhang@example.cn"), true);
  // Add does not look for duplicates: the same name and address make a second row.
  commands_.Add();
  EXPECT_EQ(list_.Count(), 2);
  EXPECT_EQ(label_.text(), QStringLiteral("地址总数：2"));
}

TEST_F(RecipientCommandsTest, AddRefusedOrCancelledChangesNothing) {
  struct Case {
    const char* what;
    QString address;
    bool pressOk;
  };
  // Each of the first three addresses is refused by the dialog: OK leaves it open with a message
  // starting 邮件地址无效：, and the helper then cancels.
  const Case cases[] = {
      {"no at, then cancel", QStringLiteral("nobody"), true},
      {"blanks only, then cancel", QStringLiteral("   "), true},
      {"no dot in the domain, then cancel", QStringLiteral("a@b"), true},
      {"cancel", QStringLiteral("a@example.org"), false},
  };
  for (const Case& c : cases) {
    auto dialog = AnswerAddressDialog(QStringLiteral("n"), c.address, c.pressOk);
    commands_.Add();
    ASSERT_TRUE(dialog->seen) << c.what;
    EXPECT_EQ(dialog->stayedOpenAfterOk, c.pressOk) << c.what;
    EXPECT_EQ(dialog->refusal.startsWith(QStringLiteral("邮件地址无效：")), c.pressOk) << c.what;
    EXPECT_EQ(list_.Count(), 0) << c.what;
    EXPECT_EQ(label_.text(), CountText()) << c.what;
  }
}

TEST_F(RecipientCommandsTest, EditNeedsExactlyOneSelectedRow) {
  AddRows({{"a", "a@x.org"}, {"b", "b@x.org"}});
  // An empty selection and a two-row selection must both leave Edit silent; each pass has its own
  // NoModalExpected scope.
  for (std::initializer_list<int> selection : {std::initializer_list<int>{}, {0, 1}}) {
    Select(selection);
    NoModalExpected noDialog;
    commands_.Edit();
  }
  EXPECT_EQ(label_.text(), CountText());
  EXPECT_EQ(Addresses(), (std::vector<std::string>{"a@x.org", "b@x.org"}));
}

TEST_F(RecipientCommandsTest, EditReplacesTextsAndKeepsTheRest) {
  AddRows({{"a", "a@x.org"}, {Gbk("李四"), "li@x.org"}, {"c", "c@x.org"}});
  list_.SetChecked(1, true);
  list_.SetStatusImage(1, 2);
  Select({1});
  // The edited address keeps its surrounding blanks: unlike imports, Edit stores the text as
  // typed.
  auto dialog = AnswerAddressDialog(QStringLiteral("李四四"), QStringLiteral(" new@x.org "), true);
  commands_.Edit();
  ASSERT_TRUE(dialog->seen);
  EXPECT_EQ(dialog->caption, QStringLiteral("添加邮件地址"));
  EXPECT_EQ(dialog->name, QStringLiteral("李四"));
  EXPECT_EQ(dialog->address, QStringLiteral("li@x.org"));
  // Only the name and address change; the check mark and status image 2 are kept.
  EXPECT_EQ(list_.Row(1), (TRecipientItem{Gbk("李四四"), " new@x.org ", true, 2}));
  EXPECT_EQ(Addresses(), (std::vector<std::string>{"a@x.org", " new@x.org ", "c@x.org"}));
  EXPECT_EQ(label_.text(), QStringLiteral("地址总数：3"));
}

TEST_F(RecipientCommandsTest, EditCancelledStillRefreshesTheCount) {
  AddRows({{"a", "a@x.org"}});
  Select({0});
  AnswerAddressDialog(QStringLiteral("b"), QStringLiteral("b@x.org"), false);
  commands_.Edit();
  EXPECT_EQ(list_.Row(0), (TRecipientItem{"a", "a@x.org", false, 0}));
  // Even a cancelled edit refreshes the label to the current count.
  EXPECT_EQ(label_.text(), QStringLiteral("地址总数：1"));
}

TEST_F(RecipientCommandsTest, DeleteWithNothingSelectedAsksNothing) {
  AddRows({{"a", "a@x.org"}});
  {
    NoModalExpected noQuestion;
    // With no selection, Delete returns before asking.
    commands_.Delete();
  }
  EXPECT_EQ(list_.Count(), 1);
  EXPECT_EQ(label_.text(), QStringLiteral("地址总数：1"));
}

TEST_F(RecipientCommandsTest, DeleteAsksWithNoAsDefault) {
  AddRows({{"a", "a@x.org"}, {"b", "b@x.org"}, {"c", "c@x.org"}, {"d", "d@x.org"}});
  Select({0, 2});
  auto question = AnswerBox(QMessageBox::No);
  commands_.Delete();
  ASSERT_TRUE(question->seen);
  EXPECT_EQ(question->caption, QStringLiteral("确认"));
  EXPECT_EQ(question->text, QStringLiteral("是否删除选中的邮件地址！"));
  EXPECT_EQ(question->icon, QMessageBox::Question);
  // Because No is the default, pressing Enter in this box keeps the rows.
  EXPECT_EQ(question->defaultButton, QMessageBox::No);
  EXPECT_EQ(list_.Count(), 4);
  EXPECT_EQ(label_.text(), QStringLiteral("地址总数：4"));

  AnswerBox(QMessageBox::Yes);
  commands_.Delete();
  // Rows 0 and 2 go, leaving b and d, which are then rows 0 and 1.
  EXPECT_EQ(Addresses(), (std::vector<std::string>{"b@x.org", "d@x.org"}));
  EXPECT_EQ(label_.text(), QStringLiteral("地址总数：2"));

  Select({0, 1});
  AnswerBox(QMessageBox::Yes);
  commands_.Delete();
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_EQ(label_.text(), QStringLiteral("地址总数：0"));
}

// --- check marks --------------------------------------------------------------

TEST_F(RecipientCommandsTest, CheckCommandsTouchOnlyTheMarks) {
  AddRows({{"a", "a@x.org"}, {"b", "b@x.org"}, {"c", "c@x.org"}});
  list_.SetChecked(0, true);
  list_.SetChecked(2, true);
  list_.SetStatusImage(1, 1);
  Select({1});
  const auto checks = [this] {
    std::vector<bool> marks;
    for (const TRecipientItem& row : list_.Rows()) marks.push_back(row.checked);
    return marks;
  };
  // Invert flips every row, not just the selected one: a and c lose their marks and b gains one.
  commands_.Invert();
  EXPECT_EQ(checks(), (std::vector<bool>{false, true, false}));
  commands_.CheckAll();
  EXPECT_EQ(checks(), (std::vector<bool>{true, true, true}));
  commands_.UncheckAll();
  EXPECT_EQ(checks(), (std::vector<bool>{false, false, false}));
  // The commands leave status images and the selection alone.
  EXPECT_EQ(list_.Row(1).statusImage, 1);
  EXPECT_EQ(view_.selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(label_.text(), CountText());
}

// --- import and save ------------------------------------------------------------

// What the import summary showed. With `openRefused`, its "查看无效行..."
// is pressed and the refused lines window handed to `refused`.
struct SummarySeen {
  bool seen = false;
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool offersRefused = false;
};

// Unticks the summary's checkbox when it has one, so the imported rows stay unticked, as the row
// checks below expect.
std::shared_ptr<SummarySeen> AnswerSummary(std::function<void(TfrmRefusedLines*)> refused = {}) {
  auto seen = std::make_shared<SummarySeen>();
  AnswerNextModal<QMessageBox>([seen, refused](QMessageBox* box) {
    seen->seen = true;
    seen->caption = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    auto* view = box->findChild<QPushButton*>(QStringLiteral("ShowRefusedButton"));
    seen->offersRefused = view != nullptr;
    // The rows stay as the import left them: unticked.
    if (QCheckBox* tick = box->checkBox()) tick->setChecked(false);
    // With a callback and a refused-lines button, the answer for the refused-lines window is
    // queued before the click that opens it, and Ok is not pressed on this path.
    if (refused && view != nullptr) {
      AnswerNextModal<TfrmRefusedLines>(refused);
      view->click();
      return;
    }
    box->button(QMessageBox::Ok)->click();
  });
  return seen;
}

TEST_F(RecipientCommandsTest, ImportFromFileReplacesTheRowsAndSummarises) {
  AddRows({{"old", "old@x.org"}});
  list_.SetChecked(0, true);
  Put(File("addresses.txt"), "a@example.org\r\n\r\nno address\r\n b@example.org \r\n");
  chooser_.answers = {File("addresses.txt")};
  auto summary = AnswerSummary();
  commands_.ImportFromFile();
  EXPECT_EQ(chooser_.filters, QStringList{QStringLiteral("所有文件(*.*)|*.*")});
  ASSERT_EQ(list_.Count(), 2);
  // Without a name column, each row is named by its line number in the file, so the rows are 1 and
  // 4 and the earlier checked row is gone.
  EXPECT_EQ(list_.Row(0), (TRecipientItem{"1", "a@example.org", false, 0}));
  EXPECT_EQ(list_.Row(1), (TRecipientItem{"4", "b@example.org", false, 0}));
  EXPECT_EQ(label_.text(), QStringLiteral("地址总数：2"));
  ASSERT_TRUE(summary->seen);
  EXPECT_EQ(summary->caption, QStringLiteral("导入结果"));
  EXPECT_EQ(summary->icon, QMessageBox::Information);
  EXPECT_EQ(summary->text, QStringLiteral("导入 2 个地址，跳过 1 个无效地址、0 个重复地址"));
  EXPECT_TRUE(summary->offersRefused);

  Put(File("none.txt"), "\r\n\r\n");
  chooser_.answers = {File("none.txt")};
  summary = AnswerSummary();
  commands_.ImportFromFile();
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_EQ(label_.text(), QStringLiteral("地址总数：0"));
  EXPECT_EQ(summary->text, QStringLiteral("导入 0 个地址，跳过 0 个无效地址、0 个重复地址"));
  // With nothing refused, the summary offers no button for refused lines.
  EXPECT_FALSE(summary->offersRefused);
}

TEST_F(RecipientCommandsTest, RefusedLinesCanBeSeenAndSaved) {
  Put(File("people.csv"), "姓名,邮箱\r\n张三,zs@example.com\r\n坏人,bad@@example..com\r\n张三,ZS@example.com\r\n"
                          "无域名,w@localhost\r\n");
  // The second name is for the save that SaveRefusedButton triggers inside the refused-lines
  // window.
  chooser_.answers = {File("people.csv"), File("refused.txt")};
  QString listing;
  auto summary = AnswerSummary([&listing](TfrmRefusedLines* lines) {
    listing = lines->findChild<QPlainTextEdit*>(QStringLiteral("RefusedLinesText"))->toPlainText();
    lines->findChild<QPushButton*>(QStringLiteral("SaveRefusedButton"))->click();
    lines->findChild<QPushButton*>(QStringLiteral("CloseButton"))->click();
  });
  commands_.ImportFromFile();
  EXPECT_EQ(summary->text, QStringLiteral("导入 1 个地址，跳过 2 个无效地址、1 个重复地址"));
  EXPECT_EQ(listing, QStringLiteral("第 3 行：坏人,bad@@example..com（邮件地址中有两个“@”）\n"
                                    "第 5 行：无域名,w@localhost（域名中没有“.”）\n"));
  // The saved refused lines are the raw source lines in GBK with CRLF, while the window shows them
  // ending in \n.
  EXPECT_EQ(Slurp(File("refused.txt")), Gbk("坏人,bad@@example..com\r\n无域名,w@localhost\r\n"));
  EXPECT_EQ(list_.Row(0), (TRecipientItem{Gbk("张三"), "zs@example.com", false, 0}));
}

// Three columns without a header: the user picks the columns, seeing the
// first rows.
TEST_F(RecipientCommandsTest, MappingDialogAsksWhenTheColumnsAreNotObvious) {
  // Three columns and no header, so no column is taken as the names and the dialog asks.
  Put(File("three.csv"), "1,张三,zs@example.com\n2,李四,ls@example.com\n");
  chooser_.answers = {File("three.csv")};
  QString title, emailChoice, nameChoice;
  int previewRows = 0, previewColumns = 0;
  QString previewCell;
  AnswerNextModal<TfrmColumnMapping>([&](TfrmColumnMapping* dialog) {
    title = dialog->windowTitle();
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("PreviewTable"));
    previewRows = table->rowCount();
    previewColumns = table->columnCount();
    // Cell (1, 1) is row 2, column 2 of the preview.
    previewCell = table->item(1, 1)->text();
    auto* name = dialog->findChild<QComboBox*>(QStringLiteral("NameColumnCombo"));
    auto* email = dialog->findChild<QComboBox*>(QStringLiteral("EmailColumnCombo"));
    emailChoice = email->currentText();
    nameChoice = name->currentText();
    // Item data is the zero-based column index, so 1 picks the second column, which holds the
    // names.
    name->setCurrentIndex(name->findData(1));
    dialog->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
  });
  auto summary = AnswerSummary();
  commands_.ImportFromFile();
  EXPECT_EQ(title, QStringLiteral("选择导入的列"));
  EXPECT_EQ(previewRows, 2);
  EXPECT_EQ(previewColumns, 3);
  EXPECT_EQ(previewCell, QStringLiteral("李四"));
  // The address column is guessed from the content and shown with its one-based place and first
  // value, while the name choice starts at none.
  EXPECT_EQ(emailChoice, QStringLiteral("第 3 列（zs@example.com）"));
  EXPECT_EQ(nameChoice, QStringLiteral("（无）"));
  // The column left over stays with its rows.
  EXPECT_EQ(list_.Rows(), (std::vector<TRecipientItem>{{Gbk("张三"), "zs@example.com", false, 0, "", {"1"}},
                                                       {Gbk("李四"), "ls@example.com", false, 0, "", {"2"}}}));
  EXPECT_EQ(summary->text, QStringLiteral("导入 2 个地址，跳过 0 个无效地址、0 个重复地址"));
}

TEST_F(RecipientCommandsTest, MappingDialogRefusesOkWithoutAnAddressColumnAndCancelChangesNothing) {
  AddRows({{"old", "old@x.org"}});
  Put(File("words.csv"), "甲,乙\n丙,丁\n");
  chooser_.answers = {File("words.csv")};
  QString problem;
  bool stayed = false;
  AnswerNextModal<TfrmColumnMapping>([&](TfrmColumnMapping* dialog) {
    dialog->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
    // OK without an address column keeps the dialog open and shows a problem text instead of
    // importing.
    stayed = dialog->isVisible();
    problem = dialog->findChild<QLabel*>(QStringLiteral("ProblemLabel"))->text();
    dialog->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
  });
  {
    NoModalExpected noSummary;
    // Cancelling the mapping shows no summary and keeps the old rows.
    commands_.ImportFromFile();
  }
  EXPECT_TRUE(stayed);
  EXPECT_EQ(problem, QStringLiteral("请选择邮件地址所在的列。"));
  EXPECT_EQ(Addresses(), std::vector<std::string>{"old@x.org"});
  EXPECT_EQ(label_.text(), CountText());
}

struct ObviousWorkbookCase {
  const char* file;
  const char* summary;
  std::vector<std::string> addresses;
};

TEST_F(RecipientCommandsTest, WorkbookWithOneObviousSheetImportsWithoutAsking) {
  const ObviousWorkbookCase cases[] = {
      {"recipients.xlsx", "导入 3 个地址，跳过 1 个无效地址、1 个重复地址",
       {"zhangsan@example.com", "lisi@example.com", "wangxm@example.com"}},
      {"members.xls", "导入 4 个地址，跳过 1 个无效地址、1 个重复地址",
       {"zhangsan@example.com", "lisi@example.com", "noname@example.com", "WANGXM@example.com"}},
  };
  for (const ObviousWorkbookCase& c : cases) {
    // BULKMAIL_TEST_DATA_DIR is a string literal, so it joins the "/" at compile time.
    chooser_.answers = {QString::fromUtf8(BULKMAIL_TEST_DATA_DIR "/") + QString::fromUtf8(c.file)};
    auto summary = AnswerSummary();
    commands_.ImportFromFile();
    EXPECT_EQ(summary->text, QString::fromUtf8(c.summary)) << c.file;
    EXPECT_EQ(Addresses(), c.addresses) << c.file;
    // In both workbooks the first kept row is 张三, stored in GBK.
    EXPECT_EQ(list_.Row(0).name, Gbk("张三")) << c.file;
    EXPECT_EQ(label_.text(), QStringLiteral("地址总数：") + QString::number(c.addresses.size())) << c.file;
  }
}

TEST_F(RecipientCommandsTest, WorkbookWithSeveralSheetsLetsTheUserChooseOne) {
  // Each format is expected to give the same sheets, guesses and rows.
  for (const char* file : {"customers.xlsx", "customers.xls"}) {
    chooser_.answers = {QString::fromUtf8(BULKMAIL_TEST_DATA_DIR "/") + QString::fromUtf8(file)};
    QStringList sheets;
    int firstColumns = 0;
    QString guessedEmail;
    AnswerNextModal<TfrmColumnMapping>([&](TfrmColumnMapping* dialog) {
      auto* sheet = dialog->findChild<QComboBox*>(QStringLiteral("SheetCombo"));
      for (int i = 0; i < sheet->count(); ++i) sheets << sheet->itemText(i);
      firstColumns = dialog->findChild<QTableWidget*>(QStringLiteral("PreviewTable"))->columnCount();
      // After switching to the second sheet, the address guess reflects that sheet's content.
      sheet->setCurrentIndex(1);
      guessedEmail = dialog->findChild<QComboBox*>(QStringLiteral("EmailColumnCombo"))->currentText();
      auto* name = dialog->findChild<QComboBox*>(QStringLiteral("NameColumnCombo"));
      name->setCurrentIndex(name->findData(1));
      dialog->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
    });
    auto summary = AnswerSummary();
    commands_.ImportFromFile();
    EXPECT_EQ(sheets, (QStringList{QStringLiteral("说明"), QStringLiteral("客户")})) << file;
    // The first sheet, shown in the preview at first, has a single column.
    EXPECT_EQ(firstColumns, 1) << file;
    EXPECT_EQ(guessedEmail, QStringLiteral("第 3 列（zhaoliu@example.com）")) << file;
    // The first column is left over and kept as each row's value.
    EXPECT_EQ(list_.Rows(), (std::vector<TRecipientItem>{{Gbk("赵六"), "zhaoliu@example.com", false, 0, "", {"1"}},
                                                         {Gbk("钱七"), "qianqi@example.com", false, 0, "", {"2"}}}))
        << file;
    EXPECT_EQ(summary->text, QStringLiteral("导入 2 个地址，跳过 0 个无效地址、0 个重复地址")) << file;
  }
}

// A file that starts like an old workbook but is none.
TEST_F(RecipientCommandsTest, BrokenOldExcelFilesAreRefusedWithAHint) {
  AddRows({{"old", "old@x.org"}});
  // Eight leading bytes plus 504 zero bytes give a 512-byte file.
  Put(File("old.xls"), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
  chooser_.answers = {File("old.xls")};
  auto error = AnswerBox(QMessageBox::Ok);
  commands_.ImportFromFile();
  ASSERT_TRUE(error->seen);
  // The error suggests saving as .xlsx or CSV, and the old rows stay.
  EXPECT_TRUE(error->text.contains(QStringLiteral("另存为 .xlsx 或 CSV"))) << error->text.toStdString();
  EXPECT_EQ(Addresses(), std::vector<std::string>{"old@x.org"});
}

TEST_F(RecipientCommandsTest, ImportCancelledOrUnreadableLeavesTheList) {
  AddRows({{"old", "old@x.org"}});
  // A cancelled chooser opens no box and changes nothing.
  chooser_.answers = {std::nullopt};
  {
    NoModalExpected noBox;
    commands_.ImportFromFile();
  }
  // A path that does not exist gives a Critical box captioned with the application title and
  // naming the path.
  auto error = AnswerBox(QMessageBox::Ok);
  chooser_.answers = {File("missing.txt")};
  commands_.ImportFromFile();
  ASSERT_TRUE(error->seen);
  EXPECT_EQ(error->caption, QStringLiteral("邮件群发工具"));
  EXPECT_EQ(error->icon, QMessageBox::Critical);
  EXPECT_TRUE(error->text.contains(File("missing.txt"))) << error->text.toStdString();
  EXPECT_EQ(Addresses(), std::vector<std::string>{"old@x.org"});
  EXPECT_EQ(label_.text(), CountText());
}

TEST_F(RecipientCommandsTest, SaveWritesAddressLinesUnderTheChosenName) {
  AddRows({{"", "a@x.org"}, {Gbk("张三"), "zhang@x.org"}});
  list_.SetChecked(1, true);
  // The chosen name has no extension and is used as it is.
  chooser_.answers = {File("saved")};
  commands_.SaveToFile();
  EXPECT_EQ(chooser_.filters, QStringList{QStringLiteral("quelmar email addr file(*.ydb)|*.ydb")});
  // Saving asks the chooser to confirm overwriting.
  EXPECT_EQ(chooser_.confirmOverwrite, std::vector<bool>{true});
  // Only names and addresses are written, as GBK name<|>address lines with CRLF; the check mark on
  // row 1 is not saved.
  EXPECT_EQ(Slurp(File("saved")), "<|>a@x.org\r\n" + Gbk("张三") + "<|>zhang@x.org\r\n");
  // Listing hidden files too shows that nothing else was left in the folder besides the saved
  // file.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saved")});
  EXPECT_EQ(label_.text(), QStringLiteral("地址总数：2"));

  // Importing the saved file gives the rows back.
  chooser_.answers = {File("saved")};
  AnswerSummary();
  commands_.ImportFromFile();
  // Reimporting restores the name and address; the rows come back unchecked.
  EXPECT_EQ(list_.Row(0), (TRecipientItem{"", "a@x.org", false, 0}));
  EXPECT_EQ(list_.Row(1), (TRecipientItem{Gbk("张三"), "zhang@x.org", false, 0}));
}

TEST_F(RecipientCommandsTest, FailedSaveShowsTheErrorAndKeepsEverything) {
  AddRows({{"a", "a@x.org"}});
  Put(File("kept.ydb"), "earlier\r\n");
  // Making and then removing the folder leaves a target path whose parent no longer exists, so the
  // save must fail.
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("gone")));
  const QString target = QDir(dir_.path()).filePath(QStringLiteral("gone/list.ydb"));
  ASSERT_TRUE(QDir(dir_.path()).rmdir(QStringLiteral("gone")));
  chooser_.answers = {target};
  auto error = AnswerBox(QMessageBox::Ok);
  commands_.SaveToFile();
  ASSERT_TRUE(error->seen);
  EXPECT_TRUE(error->text.contains(target)) << error->text.toStdString();
  // The error names the path and ends with a full stop.
  EXPECT_TRUE(error->text.endsWith(QLatin1Char('.'))) << error->text.toStdString();
  EXPECT_EQ(label_.text(), CountText());
  EXPECT_EQ(list_.Count(), 1);
  // A file already in the folder is untouched by the failed save.
  EXPECT_EQ(Slurp(File("kept.ydb")), "earlier\r\n");
}

// --- while a campaign runs ------------------------------------------------------

TEST_F(RecipientCommandsTest, RowChangingCommandsWaitForTheCampaign) {
  AddRows({{"a", "a@x.org"}});
  Select({0});
  QSignalSpy changed(&commands_, &RecipientCommands::EditingEnabledChanged);
  // Turning editing off emits EditingEnabledChanged once.
  commands_.SetEditingEnabled(false);
  EXPECT_EQ(changed.count(), 1);
  {
    NoModalExpected noDialog;
    commands_.Add();
    commands_.Edit();
    commands_.Delete();
    // While editing is off, none of these opens a window, and ImportFromFile does not even ask the
    // chooser.
    commands_.ImportFromFile();
  }
  EXPECT_EQ(chooser_.opens, 0);
  EXPECT_EQ(Addresses(), std::vector<std::string>{"a@x.org"});
  EXPECT_EQ(label_.text(), CountText());
  // Check marks still change while editing is off.
  commands_.CheckAll();
  EXPECT_TRUE(list_.Row(0).checked);

  commands_.SetEditingEnabled(true);
  // The row is ticked now: the question is which rows.
  AnswerNextModal<QMessageBox>([](QMessageBox* box) {
    box->findChild<QPushButton*>(QStringLiteral("DeleteTickedButton"))->click();
  });
  commands_.Delete();
  EXPECT_EQ(list_.Count(), 0);
}

// --- send logs --------------------------------------------------------------------

class LogCommandsTest : public RecipientCommandsTest {
 protected:
  LogCommandsTest() {
    // Lines of several shapes: an extra separator, no separator at all, an empty name, and a GBK
    // name before a byte that is not valid UTF-8.
    success_.AppendLine("a<|>b@example.org<|>c");
    success_.AppendLine("no separator");
    success_.AppendLine("<|>empty@name");
    success_.AppendLine(Gbk("张三") + "<|>\xff@x.org");
    fail_.AppendLine("f<|>f@x.org");
  }

  SendLogView success_;
  SendLogView fail_;
  LogCommands logs_{&commands_};
};

TEST_F(LogCommandsTest, SaveWritesTheLogBytes) {
  chooser_.answers = {File("success log")};
  // Save writes the log lines byte for byte with CRLF, the line without a separator included.
  logs_.Save(&success_);
  EXPECT_EQ(chooser_.filters, QStringList{QStringLiteral("quelmar email addr file(*.ydb)|*.ydb")});
  EXPECT_EQ(chooser_.confirmOverwrite, std::vector<bool>{true});
  EXPECT_EQ(Slurp(File("success log")),
            "a<|>b@example.org<|>c\r\nno separator\r\n<|>empty@name\r\n" + Gbk("张三") + "<|>\xff@x.org\r\n");
  EXPECT_EQ(label_.text(), CountText());

  chooser_.answers = {std::nullopt};
  logs_.Save(&fail_);
  // A cancelled chooser writes no file.
  EXPECT_FALSE(QFile::exists(File("fail log")));
}

TEST_F(LogCommandsTest, WriteBackAsksWithYesAsDefault) {
  AddRows({{"old", "old@x.org"}});
  auto question = AnswerBox(QMessageBox::No);
  logs_.WriteBack(&success_);
  ASSERT_TRUE(question->seen);
  EXPECT_EQ(question->caption, QStringLiteral("确认"));
  EXPECT_EQ(question->text, QStringLiteral("此操作将清除当前发送列表的所有地址！是否继续？"));
  EXPECT_EQ(question->icon, QMessageBox::Question);
  // Unlike Delete, this box defaults to Yes.
  EXPECT_EQ(question->defaultButton, QMessageBox::Yes);
  // Answering No keeps the list.
  EXPECT_EQ(Addresses(), std::vector<std::string>{"old@x.org"});
  EXPECT_EQ(label_.text(), CountText());

  AnswerBox(QMessageBox::Yes);
  logs_.WriteBack(&success_);
  ASSERT_EQ(list_.Count(), 3);
  // The line is split at its first separator only, so everything after it, <|>c included, is the
  // address; the line without a separator is dropped, and the bytes are kept as they are.
  EXPECT_EQ(list_.Row(0), (TRecipientItem{"a", "b@example.org<|>c", false, 0}));
  EXPECT_EQ(list_.Row(1), (TRecipientItem{"", "empty@name", false, 0}));
  EXPECT_EQ(list_.Row(2), (TRecipientItem{Gbk("张三"), "\xff@x.org", false, 0}));
  EXPECT_EQ(label_.text(), QStringLiteral("地址总数：3"));

  SendLogView empty;
  AnswerBox(QMessageBox::Yes);
  // Writing back an empty log, once confirmed, leaves the list empty.
  logs_.WriteBack(&empty);
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_EQ(label_.text(), QStringLiteral("地址总数：0"));
}

TEST_F(LogCommandsTest, ClearAsksAndEmptiesOnlyThatLog) {
  AddRows({{"a", "a@x.org"}});
  auto question = AnswerBox(QMessageBox::No);
  logs_.Clear(&success_);
  ASSERT_TRUE(question->seen);
  EXPECT_EQ(question->caption, QStringLiteral("确认"));
  EXPECT_EQ(question->text, QStringLiteral("确实要清除！"));
  EXPECT_EQ(question->icon, QMessageBox::Question);
  EXPECT_EQ(question->defaultButton, QMessageBox::Yes);
  // Answering No keeps all four log lines.
  EXPECT_EQ(success_.Lines().size(), 4u);

  AnswerBox(QMessageBox::Yes);
  logs_.Clear(&success_);
  EXPECT_TRUE(success_.Lines().empty());
  EXPECT_TRUE(success_.toPlainText().isEmpty());
  // Clearing one log leaves the other log and the list unchanged.
  EXPECT_EQ(fail_.Lines().size(), 1u);
  EXPECT_EQ(list_.Count(), 1);
  EXPECT_EQ(label_.text(), CountText());
}

}  // namespace
}  // namespace recipients
