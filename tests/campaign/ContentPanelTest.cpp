// The content panel: its fields as a new window shows them, the body's
// load and save as bytes, and the inert attachment area.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "AppTestSupport.h"
#include "campaign/ContentPanel.h"

namespace {

using apptest::Ansi;
using campaign::BodyTextFromFile;

class ContentPanelTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  apptest::FakeChooser chooser_;
  std::unique_ptr<campaign::ContentPanel> panel_;

  template <class T = QWidget>
  T* Find(const char* name) {
    return panel_->findChild<T*>(QString::fromLatin1(name));
  }

  QString Memo() { return Find<QPlainTextEdit>("RzMemo2")->toPlainText(); }

  // Loads the file through the "导入" button.
  void Load(const QString& file) {
    chooser_.next = file;
    Find<QPushButton>("RzBitBtn1")->click();
  }
  void Save(const QString& file) {
    chooser_.next = file;
    Find<QPushButton>("RzBitBtn2")->click();
  }

 private slots:
  void init() {
    chooser_ = apptest::FakeChooser();
    panel_ = std::make_unique<campaign::ContentPanel>(&chooser_);
  }
  void cleanup() { panel_.reset(); }

  void fieldsStartWithTheirFirstValues() {
    QCOMPARE(panel_->objectName(), QStringLiteral("RzPanel3"));
    QCOMPARE(Find<QLabel>("RzPanel4")->text(), QStringLiteral("邮件内容"));
    const struct {
      const char* name;
      const char* text;
      const char* label;
    } edits[] = {{"RzEdit6", "", "邮件标题"},
                 {"RzEdit7", "text/html", "content type"},
                 {"RzEdit9", "gb2312", "字符集"},
                 {"RzEdit8", "", "收条回复地址"}};
    for (const auto& edit : edits) {
      QCOMPARE(Find<QLineEdit>(edit.name)->text(), QString::fromUtf8(edit.text));
      QCOMPARE(Find<QLineEdit>(edit.name)->accessibleName(), QString::fromUtf8(edit.label));
    }
    QCOMPARE(Find<QCheckBox>("RzCheckBox1")->text(), QStringLiteral("请求收条"));
    QVERIFY(!Find<QCheckBox>("RzCheckBox1")->isChecked());
    QCOMPARE(Memo(), QString());
    QCOMPARE(Find<QPlainTextEdit>("RzMemo2")->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(Find<QPushButton>("RzBitBtn1")->text(), QStringLiteral("导入"));
    QCOMPARE(Find<QPushButton>("RzBitBtn2")->text(), QStringLiteral("另存"));
    QCOMPARE(Find<QPushButton>("RzBitBtn3")->text(), QStringLiteral("添加"));
    QCOMPARE(Find<QPushButton>("RzBitBtn4")->text(), QStringLiteral("删除"));
    QCOMPARE(Find<QListWidget>("ListBox1")->count(), 0);
    QVERIFY(Find<QWidget>("RzPanel6") != nullptr);
    QVERIFY(Find<QWidget>("RzPanel5") != nullptr);
    QCOMPARE(panel_->SendButton(), Find<QToolButton>("RzToolButton10"));
  }

  void bodyFileTextEndsAtNulAndUsesCrLf() {
    const struct {
      const char* what;
      std::string file;
      std::string text;
    } cases[] = {
        {"empty", "", ""},
        {"LF", "a\nb", "a\r\nb"},
        {"lone CR", "a\rb\r", "a\r\nb\r\n"},
        {"CR LF kept", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"mixed", "a\r\n\nb\r\rc", "a\r\n\r\nb\r\n\r\nc"},
        {"LF CR is two breaks", "a\n\rb", "a\r\n\r\nb"},
        {"ends at NUL", std::string("ab\ncd\0ef\n", 9), "ab\r\ncd"},
        {"NUL first", std::string("\0abc", 4), ""},
        {"GBK bytes untouched", "\xd6\xd0\xce\xc4\n", "\xd6\xd0\xce\xc4\r\n"},
    };
    for (const auto& c : cases) QCOMPARE(BodyTextFromFile(c.file), c.text);
  }

  void loadThenSaveGivesTheSameLinesWithCrLf() {
    const struct {
      const char* what;
      std::string file;
      QString memo;
      std::string saved;
    } cases[] = {
        {"LF lines", Ansi("第一行\n<%mail%>\n"), QStringLiteral("第一行\n<%mail%>\n"), Ansi("第一行\r\n<%mail%>\r\n")},
        {"no final break", "a\nb", QStringLiteral("a\nb"), "a\r\nb"},
        {"lone CR", "a\rb\r\r", QStringLiteral("a\nb\n\n"), "a\r\nb\r\n\r\n"},
        {"ends at NUL", std::string("x\n\0y", 4), QStringLiteral("x\n"), "x\r\n"},
        {"empty file", "", QString(), ""},
    };
    for (const auto& c : cases) {
      const QString in = dir_.filePath(QStringLiteral("in.txt"));
      const QString out = dir_.filePath(QStringLiteral("out.txt"));
      apptest::WriteBytes(in, c.file);
      Load(in);
      QCOMPARE(Memo(), c.memo);
      Save(out);
      QVERIFY2(apptest::ReadBytes(out) == c.saved, c.what);
      QCOMPARE(panel_->BodyText(), c.saved);
    }
    QCOMPARE(chooser_.lastFilter, QString());
  }

  void saveReplacesAnExistingFileWithoutAsking() {
    const QString out = dir_.filePath(QStringLiteral("existing.txt"));
    apptest::WriteBytes(out, "old content that is longer");
    Find<QPlainTextEdit>("RzMemo2")->setPlainText(QStringLiteral("新"));
    apptest::ModalWatch watch;
    Save(out);
    QVERIFY(!chooser_.lastConfirmOverwrite);
    QCOMPARE(apptest::ReadBytes(out), Ansi("新"));
    QCOMPARE(watch.Count(), 0);
  }

  void cancelledDialogsChangeNothing() {
    Find<QPlainTextEdit>("RzMemo2")->setPlainText(QStringLiteral("kept"));
    chooser_.next.reset();
    Find<QPushButton>("RzBitBtn1")->click();
    Find<QPushButton>("RzBitBtn2")->click();
    QCOMPARE(chooser_.opens, 1);
    QCOMPARE(chooser_.saves, 1);
    QCOMPARE(Memo(), QStringLiteral("kept"));
  }

  void loadFailuresShowTheFileAndKeepTheMemo() {
    const QString invalid = dir_.filePath(QStringLiteral("not-gbk.txt"));
    apptest::WriteBytes(invalid, "ok\n\x81\x20\n");  // a lead byte without its trail byte
    const QString cases[] = {dir_.filePath(QStringLiteral("missing.txt")), invalid};
    for (const QString& file : cases) {
      Find<QPlainTextEdit>("RzMemo2")->setPlainText(QStringLiteral("kept"));
      apptest::BoxAnswerer boxes(QMessageBox::Ok);
      Load(file);
      QCOMPARE(boxes.Seen().size(), size_t{1});
      QCOMPARE(boxes.Seen().front().icon, QMessageBox::Critical);
      QVERIFY2(boxes.Seen().front().text.contains(file), qPrintable(boxes.Seen().front().text));
      QCOMPARE(Memo(), QStringLiteral("kept"));
    }
  }

  void saveFailuresShowTheFileAndWriteNothing() {
    const struct {
      const char* what;
      QString file;
      QString memo;
    } cases[] = {
        {"folder gone", dir_.filePath(QStringLiteral("gone/out.txt")), QStringLiteral("text")},
        {"character outside the code page", dir_.filePath(QStringLiteral("emoji.txt")), QStringLiteral("a😀b")},
    };
    for (const auto& c : cases) {
      Find<QPlainTextEdit>("RzMemo2")->setPlainText(c.memo);
      apptest::BoxAnswerer boxes(QMessageBox::Ok);
      Save(c.file);
      QVERIFY2(boxes.Seen().size() == 1, c.what);
      QVERIFY2(boxes.Seen().front().text.contains(c.file), qPrintable(boxes.Seen().front().text));
      QVERIFY2(!QFile::exists(c.file), c.what);
      QCOMPARE(Memo(), c.memo);
    }
  }

  void attachmentButtonsDoNothing() {
    apptest::ModalWatch watch;
    Find<QPushButton>("RzBitBtn3")->click();
    Find<QPushButton>("RzBitBtn4")->click();
    QCOMPARE(Find<QListWidget>("ListBox1")->count(), 0);
    QCOMPARE(chooser_.opens + chooser_.saves, 0);
    QCOMPARE(watch.Count(), 0);
  }
};

const apptest::RegisterTest<ContentPanelTest> registerContentPanel;

}  // namespace

#include "ContentPanelTest.moc"
