// The content panel: its fields as a new window shows them, the body's
// load and save as bytes, the attachment area and the message template.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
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
#include "tests/support/BoxAnswerer.h"
#include "app/campaign/ContentPanel.h"

namespace {

using apptest::Ansi;
using campaign::BodyTextFromFile;

// Each test gets a new panel from init, built on a reset FakeChooser. The chooser hands the next
// file name to the open and save dialogs and records how it was called: the counts in opens and
// saves, lastFilter and lastConfirmOverwrite.
class ContentPanelTest : public QObject {
  Q_OBJECT

 private:
  // Lives as long as the test object, so it is shared by every test function. Files written by one
  // test stay for the later ones, and reused names such as in.txt are overwritten.
  QTemporaryDir dir_;
  // The panel is built with this chooser's address, so the chooser must outlive panel_. Declaring
  // it before panel_ makes it destroyed after the panel.
  apptest::FakeChooser chooser_;
  // Made in init and reset in cleanup, so no text, attachment or choice carries over from one test
  // to the next.
  std::unique_ptr<campaign::ContentPanel> panel_;

  // Looks up a descendant by object name. The result is nullptr when no child has that name or it
  // is not a T, and most callers dereference it without a check.
  template <class T = QWidget>
  T* Find(const char* name) {
    return panel_->findChild<T*>(QString::fromLatin1(name));
  }

  // The body as the editor holds it, with LF line breaks. The file and BodyText use CR LF: a memo
  // of "a\nb" is saved as "a\r\nb".
  QString Memo() { return Find<QPlainTextEdit>("RzMemo2")->toPlainText(); }

  // Loads the file through the "导入" button.
  void Load(const QString& file) {
    // Set before the click because the button's handler asks the chooser for a file name during
    // the click.
    chooser_.next = file;
    Find<QPushButton>("RzBitBtn1")->click();
  }
  void Save(const QString& file) {
    chooser_.next = file;
    Find<QPushButton>("RzBitBtn2")->click();
  }

 private slots:
  // Reassigning the chooser clears next, the call counts and the last recorded arguments left by
  // the previous test.
  void init() {
    chooser_ = apptest::FakeChooser();
    panel_ = std::make_unique<campaign::ContentPanel>(&chooser_);
  }
  void cleanup() { panel_.reset(); }

  void fieldsStartWithTheirFirstValues() {
    QCOMPARE(panel_->objectName(), QStringLiteral("RzPanel3"));
    QCOMPARE(Find<QLabel>("RzPanel4")->text(), QStringLiteral("邮件内容"));
    // Each line edit's starting text and its accessibleName. RzEdit7 starts as "text/html" and
    // RzEdit9 as "自动"; the subject and receipt address start empty.
    const struct {
      const char* name;
      const char* text;
      const char* label;
    } edits[] = {{"RzEdit6", "", "邮件标题"},
                 {"RzEdit7", "text/html", "内容类型"},
                 {"RzEdit9", "自动", "字符集"},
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
    // SendButton hands out the same widget that is found by the name RzToolButton10, so either way
    // of reaching the send button works.
    QCOMPARE(panel_->SendButton(), Find<QToolButton>("RzToolButton10"));
  }

  // 自动 is no charset of the user's: the message's texts choose one. A
  // named one, picked or typed, goes to the message as it stands, and back.
  void charsetListOffersAutomaticFirst() {
    auto* charSets = Find<QComboBox>("ComboCharSet");
    // The combo is editable and its line edit is RzEdit9 itself. Typing into RzEdit9 and picking
    // from the list therefore change the same text.
    QCOMPARE(charSets->lineEdit(), Find<QLineEdit>("RzEdit9"));
    QCOMPARE(charSets->itemText(0), QStringLiteral("自动"));
    // A result above 0 means the name is listed after "自动", which holds index 0.
    QVERIFY(charSets->findText(QStringLiteral("gb2312")) > 0);
    QVERIFY(charSets->findText(QStringLiteral("utf-8")) > 0);
    const struct {
      const char* shown;
      const char* charSet;
    } cases[] = {{"自动", ""}, {"gb2312", "gb2312"}, {"utf-8", "utf-8"}, {"GBK", "GBK"}};
    for (const auto& c : cases) {
      Find<QLineEdit>("RzEdit9")->setText(QString::fromUtf8(c.shown));
      campaign::MessageTemplate message = panel_->Template();
      QVERIFY2(message.charSet == c.charSet, c.shown);
      // Writing "big5" first proves that ShowTemplate rewrites the field. For an empty charSet it
      // must put "自动" back rather than leave the old text.
      Find<QLineEdit>("RzEdit9")->setText(QStringLiteral("big5"));
      panel_->ShowTemplate(message);
      QCOMPARE(Find<QLineEdit>("RzEdit9")->text(), QString::fromUtf8(c.shown));
    }
  }

  // BodyTextFromFile keeps only the bytes before the first NUL. Each CR LF, lone CR and lone LF
  // then becomes one CR LF, so "\n\r" is two breaks, and every other byte passes through
  // unchanged.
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

  // Round trip through the two buttons. The file's bytes reach the memo with LF breaks and are
  // written back with CR LF, and BodyText returns the same bytes that were saved. For "ends at
  // NUL", the "y" after the NUL never reaches the memo.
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
      // The same two paths serve every case, and each case overwrites both files.
      const QString in = dir_.filePath(QStringLiteral("in.txt"));
      const QString out = dir_.filePath(QStringLiteral("out.txt"));
      apptest::WriteBytes(in, c.file);
      Load(in);
      QCOMPARE(Memo(), c.memo);
      Save(out);
      QVERIFY2(apptest::ReadBytes(out) == c.saved, c.what);
      QCOMPARE(panel_->BodyText(), c.saved);
    }
    // The last dialog, the save, was asked with no file-type filter.
    QCOMPARE(chooser_.lastFilter, QString());
  }

  void saveReplacesAnExistingFileWithoutAsking() {
    const QString out = dir_.filePath(QStringLiteral("existing.txt"));
    // The old content is longer than the new one, so the comparison also shows that the file is
    // cut to the new length.
    apptest::WriteBytes(out, "old content that is longer");
    Find<QPlainTextEdit>("RzMemo2")->setPlainText(QStringLiteral("新"));
    apptest::ModalWatch watch;
    Save(out);
    // The chooser was told not to confirm replacing the file, and ModalWatch sees no other box
    // open during the save.
    QVERIFY(!chooser_.lastConfirmOverwrite);
    QCOMPARE(apptest::ReadBytes(out), Ansi("新"));
    QCOMPARE(watch.Count(), 0);
  }

  void cancelledDialogsChangeNothing() {
    Find<QPlainTextEdit>("RzMemo2")->setPlainText(QStringLiteral("kept"));
    // With no name queued, both dialogs behave as cancelled. Each is still shown once, as the
    // counts confirm.
    chooser_.next.reset();
    Find<QPushButton>("RzBitBtn1")->click();
    Find<QPushButton>("RzBitBtn2")->click();
    QCOMPARE(chooser_.opens, 1);
    QCOMPARE(chooser_.saves, 1);
    QCOMPARE(Memo(), QStringLiteral("kept"));
  }

  // Both a missing file and bytes that do not decode give exactly one Critical box whose text
  // contains the full path. The memo keeps what it had.
  void loadFailuresShowTheFileAndKeepTheMemo() {
    const QString invalid = dir_.filePath(QStringLiteral("not-gbk.txt"));
    apptest::WriteBytes(invalid, "ok\n\x81\x20\n");  // a lead byte without its trail byte
    const QString cases[] = {dir_.filePath(QStringLiteral("missing.txt")), invalid};
    for (const QString& file : cases) {
      Find<QPlainTextEdit>("RzMemo2")->setPlainText(QStringLiteral("kept"));
      support::BoxAnswerer boxes(QMessageBox::Ok);
      Load(file);
      QCOMPARE(boxes.Boxes().size(), 1);
      QCOMPARE(boxes.Boxes().front().icon, QMessageBox::Critical);
      QVERIFY2(boxes.Boxes().front().text.contains(file), qPrintable(boxes.Boxes().front().text));
      QCOMPARE(Memo(), QStringLiteral("kept"));
    }
  }

  // A missing parent folder and a character the code page cannot hold both give one box naming the
  // path. No file is created, so the encoding failure is found before anything is written.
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
      support::BoxAnswerer boxes(QMessageBox::Ok);
      Save(c.file);
      QVERIFY2(boxes.Boxes().size() == 1, c.what);
      QVERIFY2(boxes.Boxes().front().text.contains(c.file), qPrintable(boxes.Boxes().front().text));
      QVERIFY2(!QFile::exists(c.file), c.what);
      QCOMPARE(Memo(), c.memo);
    }
  }

  // 添加 takes several files at once and shows each with its size; 删除
  // removes the selected ones; the total follows.
  void attachmentsAreAddedShownAndRemoved() {
    const QString a = dir_.filePath(QStringLiteral("价格表.pdf"));
    const QString b = dir_.filePath(QStringLiteral("notes.txt"));
    const QString c = dir_.filePath(QStringLiteral("photo.png"));
    apptest::WriteBytes(a, std::string(2048, 'x'));
    apptest::WriteBytes(b, "hello");
    apptest::WriteBytes(c, std::string(1536 * 1024, 'p'));
    QStringList next{a, b, c, b};  // the same file twice is listed once
    // The lambda captures next by reference, so clearing it below makes the next 添加 return an
    // empty list, which counts as a cancel.
    panel_->SetAttachmentChooser([&](QWidget*) { return next; });
    Find<QPushButton>("RzBitBtn3")->click();
    auto* list = Find<QListWidget>("ListBox1");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("价格表.pdf  (2.0 KB)"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("notes.txt  (5 字节)"));
    QCOMPARE(list->item(2)->text(), QStringLiteral("photo.png  (1.5 MB)"));
    QCOMPARE(Find<QLabel>("AttachmentTotal")->text(), QStringLiteral("共 3 个附件，1.5 MB"));
    // The content type is taken from the file, here "application/pdf" for the .pdf.
    QCOMPARE(panel_->AttachmentFiles().Files()[0].contentType, QStringLiteral("application/pdf"));
    QCOMPARE(panel_->Template().attachments.size(), size_t{3});

    // Two selected items are removed by one click of 删除, leaving only notes.txt.
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    Find<QPushButton>("RzBitBtn4")->click();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("notes.txt  (5 字节)"));
    QCOMPARE(Find<QLabel>("AttachmentTotal")->text(), QStringLiteral("共 1 个附件，5 字节"));

    // Nothing selected, or the dialog cancelled: nothing changes.
    list->clearSelection();
    Find<QPushButton>("RzBitBtn4")->click();
    next.clear();
    Find<QPushButton>("RzBitBtn3")->click();
    QCOMPARE(list->count(), 1);
  }

  void attachmentThatCannotBeReadIsNamedAndLeftOut() {
    const QString missing = dir_.filePath(QStringLiteral("gone.pdf"));
    support::BoxAnswerer boxes(QMessageBox::Ok);
    // The missing file and the folder path itself are both left out. Together they give only one
    // box, and its text contains the missing file's path.
    panel_->AddAttachments({missing, dir_.path()});
    QCOMPARE(Find<QListWidget>("ListBox1")->count(), 0);
    QCOMPARE(boxes.Boxes().size(), 1);
    QVERIFY2(boxes.Boxes().front().text.contains(missing), qPrintable(boxes.Boxes().front().text));
    // With no attachments, the total reads "无附件".
    QCOMPARE(Find<QLabel>("AttachmentTotal")->text(), QStringLiteral("无附件"));
  }

  void totalAboveTwentyMegabytesWarns() {
    const QString big = dir_.filePath(QStringLiteral("big.bin"));
    QFile file(big);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 20*1024*1024 + 1 = 20971521 bytes, one byte over the limit. The limit is therefore counted
    // in units of 1024 bytes and is passed only when strictly exceeded.
    QVERIFY(file.resize(20LL * 1024 * 1024 + 1));
    file.close();
    panel_->AddAttachments({big});
    const QLabel* total = Find<QLabel>("AttachmentTotal");
    QVERIFY2(total->text().contains(QStringLiteral("超过 20 MB")), qPrintable(total->text()));
    // Besides its text, the warning sets a style sheet on the total label.
    QVERIFY(!total->styleSheet().isEmpty());
  }

  // A double click names the file as readers see it, fields allowed; a
  // blank name gives the file's own back; a cancelled question changes
  // nothing.
  void attachmentNameIsChangedByADoubleClick() {
    const QString file = dir_.filePath(QStringLiteral("price.pdf"));
    apptest::WriteBytes(file, "%PDF");
    panel_->AddAttachments({file});
    auto* list = Find<QListWidget>("ListBox1");
    // The answer has spaces at both ends; it is stored trimmed, while the field "<%公司%>" inside is
    // kept as written.
    std::optional<QString> answer = QStringLiteral(" 报价_<%公司%>.pdf ");
    QString offered;
    panel_->SetAttachmentNameAsker([&](QWidget*, const QString& current) {
      offered = current;
      return answer;
    });
    // Emitting the signal directly runs the panel's double-click handler without mouse events.
    emit list->itemDoubleClicked(list->item(0));
    QCOMPARE(offered, QStringLiteral("price.pdf"));
    QCOMPARE(list->item(0)->text(), QStringLiteral("报价_<%公司%>.pdf  (4 字节)"));
    QCOMPARE(panel_->Template().attachments.at(0).fileName, QStringLiteral("报价_<%公司%>.pdf"));
    // Renaming changes only the name readers see; the path still points at the file on disk.
    QCOMPARE(panel_->Template().attachments.at(0).path, file);

    // An empty optional is a cancelled question. The asker is offered the current, renamed name,
    // and nothing changes.
    answer.reset();
    emit list->itemDoubleClicked(list->item(0));
    QCOMPARE(offered, QStringLiteral("报价_<%公司%>.pdf"));
    QCOMPARE(panel_->Template().attachments.at(0).fileName, QStringLiteral("报价_<%公司%>.pdf"));
    // A name of spaces only counts as blank, so the file's own name "price.pdf" comes back.
    answer = QStringLiteral("  ");
    emit list->itemDoubleClicked(list->item(0));
    QCOMPARE(panel_->Template().attachments.at(0).fileName, QStringLiteral("price.pdf"));
  }

  // 每行附件列 offers （无） and the list's columns as they are when the list
  // changes, and keeps the choice across a change; a choice the list has
  // no column for stays, marked, for the run to refuse.
  void rowAttachmentColumnFollowsTheList() {
    std::vector<std::string> columns;
    panel_->SetFieldSource([&columns] { return columns; });
    auto* box = Find<QComboBox>("RowAttachmentColumn");
    QVERIFY(box != nullptr);
    QCOMPARE(box->accessibleName(), QStringLiteral("每行附件列"));
    const auto items = [box] {
      QStringList texts;
      for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
      return texts;
    };
    QCOMPARE(items(), QStringList{QStringLiteral("（无）")});
    QVERIFY(panel_->Template().attachmentField.empty());

    int changes = 0;
    // Counts every currentIndexChanged. Only the setCurrentIndex(2) below is counted, so refilling
    // emits none, even when "附件" moves from index 2 to 1.
    connect(box, &QComboBox::currentIndexChanged, this, [&changes] { ++changes; });
    columns = {"公司", "附件"};
    panel_->ShowColumnChoices();
    QCOMPARE(items(), (QStringList{QStringLiteral("（无）"), QStringLiteral("公司"), QStringLiteral("附件")}));
    QCOMPARE(box->currentText(), QStringLiteral("（无）"));
    QCOMPARE(changes, 0);
    box->setCurrentIndex(2);
    QCOMPARE(panel_->Template().attachmentField, std::string("附件"));

    const struct {
      const char* what;
      std::vector<std::string> columns;
      const char* shown;
      const char* field;
    } cases[] = {
        {"the column moved", {"附件", "城市"}, "附件", "附件"},
        {"the column gone", {"城市"}, "附件（列表中没有此列）", "附件"},
        {"back again", {"城市", "附件"}, "附件", "附件"},
    };
    for (const auto& c : cases) {
      columns = c.columns;
      panel_->ShowColumnChoices();
      QVERIFY2(box->currentText() == QString::fromUtf8(c.shown), c.what);
      QVERIFY2(panel_->Template().attachmentField == c.field, c.what);
    }
    QCOMPARE(changes, 1);  // only the user's choice changed it

    // A name given as a template holds it: the list's own heading is shown.
    columns = {"Files"};
    // " files " is trimmed and matched without regard to case against the heading "Files". The box
    // shows the list's spelling and the template stores it.
    panel_->SetAttachmentColumn(" files ");
    QCOMPARE(box->currentText(), QStringLiteral("Files"));
    QCOMPARE(panel_->Template().attachmentField, std::string("Files"));
    // An empty name selects "（无）" and clears the field.
    panel_->SetAttachmentColumn("");
    QCOMPARE(box->currentText(), QStringLiteral("（无）"));
    QVERIFY(panel_->Template().attachmentField.empty());
  }

  // The message fields as the campaign takes them: Unicode, so a character
  // outside the code page survives.
  void templateKeepsEveryCharacter() {
    Find<QLineEdit>("RzEdit6")->setText(QStringLiteral("新品🎉"));
    Find<QPlainTextEdit>("RzMemo2")->setPlainText(QStringLiteral("第一行😀\n第二行"));
    Find<QLineEdit>("EditUnsubscribeUrl")->setText(QStringLiteral(" https://x.cn/u "));
    // Subject and body are read back as UTF-8 through fromStdString. The body's LF becomes CR LF,
    // and "自动" gives an empty charSet.
    const campaign::MessageTemplate message = panel_->Template();
    QCOMPARE(QString::fromStdString(message.subject), QStringLiteral("新品🎉"));
    QCOMPARE(QString::fromStdString(message.body), QStringLiteral("第一行😀\r\n第二行"));
    QCOMPARE(message.contentType, std::string("text/html"));
    QCOMPARE(message.charSet, std::string());
    // The unsubscribe box starts checked, and the URL is stored trimmed.
    QVERIFY(message.listUnsubscribe);
    QCOMPARE(message.unsubscribeUrl, std::string("https://x.cn/u"));
    Find<QCheckBox>("CheckUnsubscribe")->setChecked(false);
    QVERIFY(!panel_->Template().listUnsubscribe);
    // Unchecking the box also disables the URL field.
    QVERIFY(!Find<QLineEdit>("EditUnsubscribeUrl")->isEnabled());
  }

  // 保存为模板 keeps the message in the user's data folder; 从模板新建
  // offers it among the saved ones and brings it back into the fields.
  void savedTemplateComesBackIntoTheFields() {
    QStringList offered;
    // Answers every name question with the same name and records the saved names it is offered.
    // The bool argument is not used here.
    panel_->SetTemplateNameAsker([&offered](QWidget*, const QStringList& saved, bool) {
      offered = saved;
      return QStringLiteral("春节问候");
    });
    panel_->SubjectEdit()->setText(QStringLiteral("<%姓名|朋友%>，新年好"));
    panel_->ContentTypeEdit()->setText(QStringLiteral("text/html"));
    panel_->BodyMemo()->setPlainText(QStringLiteral("<p><%如果 公司%><%公司%><%结束%></p>\n第二行"));
    Find<QPushButton>("SaveTemplateButton")->click();
    // The saved file is looked for as templates/<name>.json under the folder named by
    // BULKMAIL_CONFIG_DIR.
    const QString path = QDir(qEnvironmentVariable("BULKMAIL_CONFIG_DIR")).filePath(QStringLiteral("templates/春节问候.json"));
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));

    // The fields are overwritten first, so the values checked below can only come from the saved
    // template.
    panel_->SubjectEdit()->setText(QStringLiteral("别的"));
    panel_->ContentTypeEdit()->setText(QStringLiteral("text/plain"));
    panel_->BodyMemo()->setPlainText(QStringLiteral("别的"));
    Find<QPushButton>("NewFromTemplateButton")->click();
    // 从模板新建 asked with a list that holds the saved name, and the asker's answer picked it.
    QVERIFY(offered.contains(QStringLiteral("春节问候")));
    QCOMPARE(panel_->SubjectEdit()->text(), QStringLiteral("<%姓名|朋友%>，新年好"));
    QCOMPARE(panel_->ContentTypeEdit()->text(), QStringLiteral("text/html"));
    QCOMPARE(Memo(), QStringLiteral("<p><%如果 公司%><%公司%><%结束%></p>\n第二行"));
  }
};

// A namespace-scope object, so its constructor runs before main and hands the class to
// RegisterTest.
const apptest::RegisterTest<ContentPanelTest> registerContentPanel;

}  // namespace

#include "ContentPanelTest.moc"
