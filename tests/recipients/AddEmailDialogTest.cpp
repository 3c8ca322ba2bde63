/*
 * These tests drive the add-address dialog through its widgets, found by object name. They check
 * its layout, which addresses it accepts and the exact refusal message for the rest. On acceptance
 * it stores the name and address, as code-page bytes, in the shared PubName() and PubEmail()
 * strings and deletes itself. The fixture first sets those strings to sentinel values, so a
 * refusal or a cancel is proven by the sentinels surviving. Message boxes are answered by
 * callbacks queued with AnswerNextModal before the click that raises them, so each test can read a
 * box's text and title.
 */
#include "app/recipients/AddEmailDialog.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ModalAnswer.h"
#include "platform/CodePage.h"
#include "platform/System.h"
#include "platform/qt/Dialogs.h"
#include "recipients/PubUnit.h"

namespace recipients {
namespace {

using testing::AnswerNextModal;

// Converts a UTF-8 literal to GBK bytes, the form the expected PubEmail value takes in the
// Chinese-address row.
std::string Gbk(const char* utf8) { return platform::CodePage::Get(platform::CodePage::Kind::Gbk).FromUtf8(utf8); }

class AddEmailDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PubName() = "unchanged name";
    PubEmail() = "unchanged email";
    dialog_ = new TfrmAddEmail;
    dialog_->show();
  }
  // data() is null once the dialog has deleted itself, and deleting null does nothing. Flushing
  // DeferredDelete afterwards makes any pending deleteLater run before the next test starts.
  void TearDown() override {
    delete dialog_.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // findChild returns null for an unknown name, which is why Layout asserts each widget exists
  // before using it.
  QLineEdit* Edit(const char* name) { return dialog_->findChild<QLineEdit*>(QString::fromLatin1(name)); }
  QPushButton* Button(const char* name) { return dialog_->findChild<QPushButton*>(QString::fromLatin1(name)); }
  void Type(const QString& name, const QString& address) {
    Edit("Edit1")->setText(name);
    Edit("Edit2")->setText(address);
  }
  // The QPointer turns null only after the dialog is actually destroyed, so the DeferredDelete
  // events queued by closing must be processed first.
  bool Gone() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog_.isNull();
  }

  // Holds the Simplified Chinese system setting for every test. The expected Chinese captions and
  // the code-page bytes written to PubName() and PubEmail() are checked under that setting.
  platform::ScopedSystem chinese_{platform::ScopedSystem::SimplifiedChinese()};
  QPointer<TfrmAddEmail> dialog_;
};

TEST_F(AddEmailDialogTest, Layout) {
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("添加邮件地址"));
  EXPECT_EQ(dialog_->size(), QSize(319, 127));
  // Equal minimum and maximum sizes mean the dialog cannot be resized.
  EXPECT_EQ(dialog_->minimumSize(), dialog_->maximumSize());
  ASSERT_NE(Edit("Edit1"), nullptr);
  ASSERT_NE(Edit("Edit2"), nullptr);
  EXPECT_EQ(Edit("Edit1")->width(), 254);
  EXPECT_EQ(Edit("Edit2")->width(), 254);
  EXPECT_TRUE(Edit("Edit1")->text().isEmpty());
  EXPECT_TRUE(Edit("Edit2")->text().isEmpty());
  // Compared with a freshly built QLineEdit, so the name field must keep the default length limit.
  EXPECT_EQ(Edit("Edit1")->maxLength(), QLineEdit().maxLength());
  ASSERT_NE(Button("RzBitBtn1"), nullptr);
  ASSERT_NE(Button("RzBitBtn2"), nullptr);
  EXPECT_EQ(Button("RzBitBtn1")->text(), QStringLiteral("确定"));
  EXPECT_EQ(Button("RzBitBtn2")->text(), QStringLiteral("取消"));
  EXPECT_TRUE(Button("RzBitBtn1")->isDefault());
  QStringList labels;
  for (const QLabel* label : dialog_->findChildren<QLabel*>()) labels << label->text();
  // Sorting makes the check independent of the order in which findChildren returns the labels.
  labels.sort();
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Email"), QStringLiteral("姓名")}));
  bool hasLine = false;
  for (const QFrame* frame : dialog_->findChildren<QFrame*>()) hasLine |= frame->frameShape() == QFrame::HLine;
  EXPECT_TRUE(hasLine);
  EXPECT_TRUE(dialog_->testAttribute(Qt::WA_DeleteOnClose));
}

// For refused rows, pubName and pubEmail are left empty and never read; those rows check the
// sentinels instead.
struct InputCase {
  const char* what;
  QString name;
  QString address;
  QString refusal;  // empty: accepted
  std::string pubName;
  std::string pubEmail;
};

TEST_F(AddEmailDialogTest, AcceptsOnlyAnAddressItCanSendToAndSaysWhy) {
  // Each row builds a fresh dialog, so the one made in SetUp is deleted first.
  delete dialog_.data();
  const QString unchanged;
  const InputCase cases[] = {
      {"plain address", QStringLiteral("x"), QStringLiteral("a@example.org"), unchanged, "x", "a@example.org"},
      {"blanks around kept as typed", QStringLiteral("   "), QStringLiteral(" a@example.org "), unchanged, "   ",
       " a@example.org "},
      {"name and address in the address field", QStringLiteral("张三"), QStringLiteral("张三 <zs@example.cn>"),
       QStringLiteral("邮件地址无效：邮件地址中不能带姓名或尖括号，只填地址本身。"), "", ""},
      {"blanks only", QStringLiteral("x"), QStringLiteral("   "), QStringLiteral("邮件地址无效：邮件地址为空。"), "", ""},
      {"empty", QStringLiteral("x"), QString(), QStringLiteral("邮件地址无效：邮件地址为空。"), "", ""},
      {"no at", QStringLiteral("x"), QStringLiteral("x.example.org"), QStringLiteral("邮件地址无效：邮件地址中没有“@”。"),
       "", ""},
      {"blank, at, blank", QString(), QStringLiteral(" @ "), QStringLiteral("邮件地址无效：“@”前缺少用户名。"), "", ""},
      {"no dot in the domain", QString(), QStringLiteral("a@b"), QStringLiteral("邮件地址无效：域名中没有“.”。"), "", ""},
      {"two at signs", QString(), QStringLiteral("bad@@example..com"), QStringLiteral("邮件地址无效：邮件地址中有两个“@”。"),
       "", ""},
      {"empty label", QString(), QStringLiteral("bad@example..com"), QStringLiteral("邮件地址无效：域名不合规则。"), "", ""},
      {"Chinese address: international domain, user part for SMTPUTF8", QString(), QStringLiteral("张@例.cn"), unchanged,
       "", Gbk("张@例.cn")},
      {"two addresses", QString(), QStringLiteral("a@example.org, b@example.org"),
       QStringLiteral("邮件地址无效：一个邮件地址中不能有逗号或分号。"), "", ""},
      {"a space inside", QString(), QStringLiteral("zhang san@qq.com"), QStringLiteral("邮件地址无效：邮件地址中含有空格。"),
       "", ""},
  };
  for (const InputCase& c : cases) {
    PubName() = "unchanged name";
    PubEmail() = "unchanged email";
    dialog_ = new TfrmAddEmail;
    dialog_->show();
    Type(c.name, c.address);
    QString shown;
    QString caption;
    // Accepted rows install NoModalExpected, so any message box fails the row. Refused rows answer
    // the box and record its text and title.
    if (c.refusal.isEmpty()) {
      testing::NoModalExpected noBox;
      Button("RzBitBtn1")->click();
    } else {
      AnswerNextModal<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        caption = box->windowTitle();
        box->accept();
      });
      Button("RzBitBtn1")->click();
    }
    EXPECT_EQ(shown, c.refusal) << c.what;
    if (c.refusal.isEmpty()) {
      EXPECT_EQ(PubName(), c.pubName) << c.what;
      EXPECT_EQ(PubEmail(), c.pubEmail) << c.what;
      EXPECT_EQ(dialog_->result(), QDialog::Accepted) << c.what;
      // The accepted dialog deletes itself. A refused one stays open and is deleted here by hand
      // before the next row.
      EXPECT_TRUE(Gone()) << c.what << ": the dialog deletes itself";
    } else {
      EXPECT_EQ(caption, QStringLiteral("添加邮件地址")) << c.what;
      EXPECT_TRUE(dialog_->isVisible()) << c.what;
      EXPECT_EQ(PubName(), "unchanged name") << c.what;
      EXPECT_EQ(PubEmail(), "unchanged email") << c.what;
      EXPECT_EQ(Edit("Edit2")->text(), c.address) << c.what << ": texts stay";
      delete dialog_.data();
    }
  }
}

TEST_F(AddEmailDialogTest, EnterAcceptsEscapeCancels) {
  Type(QStringLiteral("n"), QStringLiteral("n@example.org"));
  QTest::keyClick(Edit("Edit2"), Qt::Key_Return);
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_EQ(PubEmail(), "n@example.org");
  EXPECT_TRUE(Gone());

  // The accepted address just overwrote the sentinel, so it is reset before the next two dialogs.
  // Each of them gets "m@x", which has no dot in its domain, yet Escape and the close box must
  // reject the dialog without storing anything.
  PubEmail() = "unchanged email";
  dialog_ = new TfrmAddEmail;
  dialog_->show();
  Type(QStringLiteral("n"), QStringLiteral("m@x"));
  QTest::keyClick(Edit("Edit2"), Qt::Key_Escape);
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_EQ(PubEmail(), "unchanged email");
  EXPECT_TRUE(Gone());

  dialog_ = new TfrmAddEmail;
  dialog_->show();
  Type(QStringLiteral("n"), QStringLiteral("m@x"));
  dialog_->close();  // the title bar's close box
  EXPECT_EQ(dialog_->result(), QDialog::Rejected);
  EXPECT_EQ(PubEmail(), "unchanged email");
  EXPECT_TRUE(Gone());
}

// A character the code page cannot hold is not dropped: the user is told and
// the dialog stays open with the texts as typed.
TEST_F(AddEmailDialogTest, TextTheCodePageCannotHoldIsRefusedWithAMessage) {
  // The code-page message takes its caption from the application title, unlike the address
  // refusals, which carry the dialog's own title.
  platform::qt::SetApplicationTitle(QStringLiteral("Mailer"));
  // GBK cannot encode this emoji, so the name cannot be converted.
  Type(QStringLiteral("\U0001F600"), QStringLiteral("a@example.org"));
  QString caption;
  AnswerNextModal<QMessageBox>([&](QMessageBox* box) {
    caption = box->windowTitle();
    box->accept();
  });
  Button("RzBitBtn1")->click();
  EXPECT_EQ(caption, QStringLiteral("Mailer"));
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_EQ(PubName(), "unchanged name");
  EXPECT_EQ(Edit("Edit1")->text(), QStringLiteral("\U0001F600"));
}

// Bytes that the code page cannot show (from a file) survive an edit that
// does not touch them. (An address must be one bare, readable address.)
TEST_F(AddEmailDialogTest, UntouchedTextsKeepTheirBytes) {
  // A trailing 0xff byte does not decode, so the field shows U+FFFD. Accepting without an edit
  // must store the original bytes, not a re-encoding of the shown text.
  const std::string name = Gbk("名") + "\xff";
  const std::string address = " x@example.org ";
  dialog_->SetTexts(name, address);
  EXPECT_EQ(Edit("Edit1")->text(), QStringLiteral("名\uFFFD"));
  Button("RzBitBtn1")->click();
  EXPECT_EQ(PubName(), name);
  EXPECT_EQ(PubEmail(), address);
}

}  // namespace
}  // namespace recipients
