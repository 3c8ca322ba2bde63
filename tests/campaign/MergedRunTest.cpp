// Merged messages as a real server receives them and Python's email reads
// them: every row its own values, safe in headers and HTML, its own
// attachments; texts that cannot be merged refused before a run; a resumed
// row merged as it would have been.
#include <sys/stat.h>

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <map>
#include <string>

#include "AiosmtpdServer.h"
#include "MimeMessageReader.h"
#include "RunFixture.h"
#include "TestRegistry.h"
#include "campaign/CampaignRun.h"
#include "campaign/EmlExport.h"
#include "campaign/MergedMessage.h"
#include "campaign/RunJournal.h"
#include "campaign/TemplateFile.h"
#include "smtp/Smtp.h"

namespace campaign::testing {

namespace {

// QVERIFY returns from this helper alone when the open fails, so the calling test goes on but is
// already marked failed.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A letter to customers: fields in the subject, the HTML (and its plain
// alternative) and a common attachment's name; each row's own files in
// the column "附件".
MessageTemplate Letter(const QString& listFolder, const QString& commonFile) {
  // The columns in the order each RunRow holds its values: company, city, then the row's own
  // files. <%姓名%> and <%mail%> are not columns; they take the row's name and address.
  MessageTemplate message = Message("utf-8");
  message.fieldNames = {"公司", "城市", "附件"};
  // <%field|fallback%> puts in the fallback when the value is empty: row b has no name, so its
  // subject opens with 客户.
  message.subject = "<%姓名|客户%>，<%公司%> 的报价";
  message.contentType = "text/html";
  // The condition picks a branch per row: row a's city 北京 gives 北京的朋友; row b's empty city goes to
  // 否则, where <%城市|远方%> falls back and gives 来自远方的朋友.
  message.body =
      "<p>尊敬的 <%姓名%>：</p><p><%如果 城市=北京%>北京的朋友<%否则%>来自<%城市|远方%>的朋友<%结束%></p>"
      "<p>地址 <%mail%></p>";
  message.attachments.push_back(AttachmentFile{commonFile, QStringLiteral("报价_<%公司%>.txt"),
                                               QStringLiteral("text/plain"), 5});
  // The named column holds each row's own files, and relative paths in it are resolved against
  // listFolder: "gone.txt" is looked for as listFolder/gone.txt.
  message.attachmentField = "附件";
  message.listFolder = listFolder.toStdString();
  return message;
}

CampaignRun::ClientFactory Client() {
  // Every call builds a fresh TSMTP with the same read timeout, so no client is shared between
  // calls.
  return [] {
    std::unique_ptr<smtp::TSMTP> client = NewCampaignClient();
    client->SetReadTimeout(10000);
    return client;
  };
}

std::string Bytes(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as empty, and the message read from it then fails the
  // checks that follow.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// The message with what is new in every message taken out: its Message-ID,
// its Date, its boundaries.
std::string Stable(const std::string& wire) {
  QString text = QString::fromStdString(wire);
  // Multiline and case-insensitive, so each Message-ID or Date line goes with its line break,
  // wherever it stands among the headers.
  text.remove(QRegularExpression(QStringLiteral("(?im)^(Message-ID|Date):[^\\r\\n]*\\r?\\n")));
  // A part's boundary may begin with its parent's: the longer go first.
  QStringList boundaries;
  const QRegularExpression boundary(QStringLiteral("boundary=\"([^\"]+)\""));
  for (auto found = boundary.globalMatch(text); found.hasNext();) boundaries << found.next().captured(1);
  // With boundaries "abc" and "abc_1", "abc_1" becomes BOUNDARY0. first, then "abc" becomes
  // BOUNDARY1.; done the other way round, "abc_1" would be left as "BOUNDARY0._1" and never named.
  // Numbering by length gives two messages of the same shape the same names.
  std::sort(boundaries.begin(), boundaries.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (int n = 0; n < boundaries.size(); ++n) text.replace(boundaries[n], QStringLiteral("BOUNDARY%1.").arg(n));
  return text.toStdString();
}

std::string Composed(const MessageTemplate& message, const RunRow& row) {
  // Composes a row without sending it, so a row taken back from the journal can be compared with
  // the same row built fresh.
  const std::unique_ptr<mail::TMessage> composed = ComposeRowMessage(message, row);
  return WireBytes(*composed);
}

}  // namespace

class MergedRunTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryRowArrivesWithItsOwnValues() {
    QTemporaryDir folder;
    const QString common = folder.filePath(QStringLiteral("common.txt"));
    WriteFile(common, "price");
    QDir(folder.path()).mkdir(QStringLiteral("docs"));
    WriteFile(folder.filePath(QStringLiteral("docs/a.txt")), "for a");
    WriteFile(folder.filePath(QStringLiteral("shared.txt")), "for both");
    // An absolute path in the attachment column is taken as it stands, not joined to the list
    // folder.
    const QString absolute = folder.filePath(QStringLiteral("abs.txt"));
    WriteFile(absolute, "absolute");
    const MessageTemplate message = Letter(folder.path(), common);
    // GBK bytes as the list holds names; values UTF-8.
    const std::vector<RunRow> rows = {
        RunRow{0, "<script>alert(1)</script>", "a@x.cn", {"星海\r\nBcc: evil@x.cn", "北京", "docs/a.txt; shared.txt"}},
        RunRow{1, "", "b@x.cn", {"月光 😀", "", "shared.txt；" + absolute.toStdString()}},
    };
    // Both checks must come back empty before sending: every field is a column, and every file
    // named exists, whether it is split by ";" or by "；".
    QVERIFY(MergeProblems(message).empty());
    QVERIFY(MissingRowAttachments(message, rows).empty());

    AiosmtpdServer server(QStringLiteral("u"), QStringLiteral("p"), {});
    QVERIFY(server.Port() > 0);
    // Start, then Wait, before the server is read, so the count below covers every row of the run.
    CampaignRun run(rows, PointAt(server.Port()), message, Client());
    run.Start();
    run.Wait();
    QCOMPARE(server.MessageCount(), 2);
    // The order of arrival is not fixed, so messages are keyed by their one To address.
    std::map<std::string, support::MimeView> byAddress;
    for (int n = 1; n <= 2; ++n) {
      const support::MimeView view = support::ReadMimeMessage(Bytes(server.MessagePath(n)), BULKMAIL_TEST_SUPPORT_DIR);
      QCOMPARE(view.to.size(), std::size_t(1));
      byAddress[view.to[0].second] = view;
    }

    const support::MimeView& a = byAddress["a@x.cn"];
    QCOMPARE(a.defects, 0);
    // The display name reaches the header as typed, unescaped: escaping applies to the HTML alone.
    QCOMPARE(QString::fromStdString(a.to[0].first), QStringLiteral("<script>alert(1)</script>"));
    // The line break became a blank: no header of its own came of it.
    QCOMPARE(QString::fromStdString(a.subject), QStringLiteral("<script>alert(1)</script>，星海 Bcc: evil@x.cn 的报价"));
    QVERIFY(a.Header("Bcc").empty());
    // texts[0] is the plain alternative and texts[1] the HTML.
    QCOMPARE(a.texts.size(), std::size_t(2));
    const QString plainA = QString::fromStdString(a.texts[0].text);
    const QString htmlA = QString::fromStdString(a.texts[1].text);
    // In the HTML the name is escaped, so the row's value cannot open a tag; the plain text below
    // keeps it raw.
    QVERIFY2(htmlA.contains(QStringLiteral("尊敬的 &lt;script&gt;alert(1)&lt;/script&gt;：")), qPrintable(htmlA));
    QVERIFY(!htmlA.contains(QStringLiteral("<script>")));
    QVERIFY2(htmlA.contains(QStringLiteral("北京的朋友")) && htmlA.contains(QStringLiteral("地址 a@x.cn")),
             qPrintable(htmlA));
    QVERIFY2(plainA.contains(QStringLiteral("尊敬的 <script>alert(1)</script>：")), qPrintable(plainA));
    QVERIFY2(plainA.contains(QStringLiteral("北京的朋友")), qPrintable(plainA));
    // The merged common file comes first, then the row's files in the order the column lists them.
    QCOMPARE(a.attachments.size(), std::size_t(3));
    QCOMPARE(QString::fromStdString(a.attachments[0].fileName), QStringLiteral("报价_星海 Bcc: evil@x.cn.txt"));
    QCOMPARE(a.attachments[0].bytes, std::string("price"));
    // A row file keeps only its base name: docs/a.txt arrives as a.txt.
    QCOMPARE(a.attachments[1].fileName, std::string("a.txt"));
    QCOMPARE(a.attachments[1].bytes, std::string("for a"));
    QCOMPARE(a.attachments[2].bytes, std::string("for both"));

    const support::MimeView& b = byAddress["b@x.cn"];
    QCOMPARE(b.defects, 0);
    QCOMPARE(b.to[0].first, std::string());  // no name: the address alone
    // The subject's fallback 客户 stands in for the empty name, and the emoji survives the header
    // encoding.
    QCOMPARE(QString::fromStdString(b.subject), QStringLiteral("客户，月光 😀 的报价"));
    QVERIFY(QString::fromStdString(b.texts[1].text).contains(QStringLiteral("来自远方的朋友")));
    QCOMPARE(b.attachments.size(), std::size_t(3));
    QCOMPARE(QString::fromStdString(b.attachments[0].fileName), QStringLiteral("报价_月光 😀.txt"));
    QCOMPARE(b.attachments[1].bytes, std::string("for both"));
    // The file given by an absolute path arrives under its base name too.
    QCOMPARE(b.attachments[2].fileName, std::string("abs.txt"));
    QCOMPARE(b.attachments[2].bytes, std::string("absolute"));
  }

  // What the faces ask before a run starts.
  void ProblemsAreKnownBeforeTheRun() {
    QTemporaryDir folder;
    const QString common = folder.filePath(QStringLiteral("common.txt"));
    WriteFile(common, "price");
    MessageTemplate message = Letter(folder.path(), common);
    message.subject = "<%部门%>";
    message.body = "<%如果 公司%>x";
    message.attachments[0].fileName = QStringLiteral("<%区%>.txt");
    message.attachmentField = "文件";
    // One message per fault, in this order: subject field, body condition, attachment name field,
    // attachment column. 公司 is a column, so the body's only fault is the missing <%结束%>.
    QCOMPARE(MergeProblems(message), (std::vector<std::string>{
                                         "邮件标题中的字段 <%部门%> 在地址列表中没有对应的列",
                                         "邮件正文中的条件 <%如果 公司%> 缺少对应的 <%结束%>",
                                         "附件名中的字段 <%区%> 在地址列表中没有对应的列",
                                         "附件列 文件 在地址列表中没有对应的列",
                                     }));
    // A row sent anyway fails on its own and nothing reaches the server.
    AiosmtpdServer server(QStringLiteral("u"), QStringLiteral("p"), {});
    // A row with no values, sent against the faulty template.
    CampaignRun run({RunRow{0, "n", "a@x.cn", {}}}, PointAt(server.Port()), message, Client());
    run.Start();
    run.Wait();
    QCOMPARE(server.MessageCount(), 0);

    // Back to a valid letter for the per-row checks.
    message = Letter(folder.path(), common);
    const std::vector<RunRow> rows = {
        RunRow{3, "王", "a@x.cn", {"星海", "", "gone.txt;docs/gone.txt"}},
        RunRow{4, "", "b@x.cn", {"", "", ""}},
        RunRow{5, "李", "c@x.cn", {"x", "", ""}},
    };
    // Only row 4 is reported. Row 3's empty city has a fallback wherever it is printed, and the
    // attachment column is not counted. Row 4 lacks 公司 and also 姓名, which the body prints with no
    // fallback. index is the RunRow's own number, 4, not its position in the list.
    const std::vector<RowWithEmptyFields> empty = RowsWithEmptyFields(message, rows);
    QCOMPARE(empty.size(), std::size_t(1));
    QCOMPARE(empty[0].index, 4);
    QCOMPARE(empty[0].fields, (std::vector<std::string>{"<%公司%>", "<%姓名%>"}));
    // Both of row 3's files are missing, resolved against the list folder, in the order listed;
    // rows with an empty column name no files.
    const std::vector<MissingRowAttachment> missing = MissingRowAttachments(message, rows);
    QCOMPARE(missing.size(), std::size_t(2));
    QCOMPARE(missing[0].index, 3);
    QCOMPARE(missing[0].path, folder.filePath(QStringLiteral("gone.txt")));
    QCOMPARE(missing[1].path, folder.filePath(QStringLiteral("docs/gone.txt")));
  }

  // A resumed row is merged from what the journal kept, byte for byte as
  // it would have been; a journal from before the columns still opens.
  void ResumedRowsAreMergedAsBefore() {
    QTemporaryDir folder;
    const QString common = folder.filePath(QStringLiteral("common.txt"));
    WriteFile(common, "price");
    WriteFile(folder.filePath(QStringLiteral("own.txt")), "own");
    MessageTemplate message = Letter(folder.path(), common);
    const std::vector<RunRow> rows = {
        RunRow{7, "\xcd\xf5\xb7\xbc", "a@x.cn", {"星海", "北京", "own.txt"}},  // 王芳 in GBK
        RunRow{9, "", "b@x.cn", {"", "上海\r\n", ""}},
    };
    const QString path = folder.filePath(QStringLiteral("journal.sqlite"));
    {
      RunJournal journal(path);
      // The journal keeps the rows and the template; row 7 is marked started and never finished
      // before the journal is closed.
      journal.Begin(rows, message);
      journal.RowStarted(rows[0]);
      // Killed here.
    }
    RunJournal reopened(path);
    // The row that was started counts as unfinished, like the one never begun.
    const std::vector<JournalRow> saved = reopened.Unfinished();
    QCOMPARE(saved.size(), rows.size());
    const MessageTemplate kept = reopened.Message();
    QCOMPARE(kept.fieldNames, message.fieldNames);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      QCOMPARE(saved[i].row.values, rows[i].values);
      // Stable takes out the Message-ID, the Date and the boundaries, so only what was merged is
      // compared.
      const std::string resumed = Stable(Composed(kept, saved[i].row));
      const std::string first = Stable(Composed(message, rows[i]));
      QVERIFY2(resumed == first, resumed.c_str());
    }
    // Row 7's column "own.txt" came back from the journal, so its merged message still shows
    // "own".
    QVERIFY(Stable(Composed(kept, saved[0].row)).find("own") != std::string::npos);

    // Older journals have neither table.
    {
      // A separate named connection edits a copy, so the journal at path stays as written.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-journal"));
      db.setDatabaseName(path + QStringLiteral("-old"));
      QVERIFY(QFile::copy(path, path + QStringLiteral("-old")));
      QVERIFY(db.open());
      QSqlQuery query(db);
      QVERIFY(query.exec(QStringLiteral("DROP TABLE fields")));
      QVERIFY(query.exec(QStringLiteral("DROP TABLE row_values")));
      // Assigning an empty query releases the one bound to db before db is closed.
      query = QSqlQuery();
      db.close();
    }
    // Called outside the braces, once no QSqlDatabase for the connection is left alive, as Qt
    // requires for removeDatabase.
    QSqlDatabase::removeDatabase(QStringLiteral("old-journal"));
    RunJournal old(path + QStringLiteral("-old"));
    const std::vector<JournalRow> oldRows = old.Unfinished();
    QCOMPARE(oldRows.size(), rows.size());
    // Without the tables, the rows still come back, but with no values and no field names.
    QVERIFY(oldRows[0].row.values.empty());
    QVERIFY(old.Message().fieldNames.empty());
  }

  // A saved template gives back what it keeps, fields unmerged, in a file
  // of the user's alone; what is not a template is refused by name.
  void TemplatesKeepTheMessageForLater() {
    QTemporaryDir folder;
    const QString common = folder.filePath(QStringLiteral("common.txt"));
    WriteFile(common, "price");
    const MessageTemplate message = Letter(folder.path(), common);
    const QString path = folder.filePath(QStringLiteral("templates/春节.json"));
    // The templates folder does not exist yet; saving creates it.
    SaveTemplate(path, message);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Owner read and write only on the file, and owner-only access on the folder.
    QCOMPARE(info.st_mode & 0777, 0600u);
    QCOMPARE(::stat(QFile::encodeName(folder.filePath(QStringLiteral("templates"))).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);

    MessageTemplate loaded;
    // Set before loading: the sender survives LoadTemplate, while the stale plain alternative is
    // cleared.
    loaded.fromAddress = "kept@x.cn";
    loaded.plainAlternative = "stale";
    LoadTemplate(path, loaded);
    QCOMPARE(loaded.subject, message.subject);
    QCOMPARE(loaded.body, message.body);
    QCOMPARE(loaded.contentType, message.contentType);
    QCOMPARE(loaded.charSet, message.charSet);
    QCOMPARE(loaded.attachmentField, message.attachmentField);
    QCOMPARE(loaded.attachments.size(), std::size_t(1));
    QCOMPARE(loaded.attachments[0].path, common);
    QCOMPARE(loaded.attachments[0].fileName, message.attachments[0].fileName);
    QCOMPARE(loaded.fromAddress, std::string("kept@x.cn"));
    QVERIFY(loaded.plainAlternative.empty());

    const QString bad = folder.filePath(QStringLiteral("bad.json"));
    // Valid JSON, but not a template, so loading must throw.
    WriteFile(bad, "[1, 2]");
    try {
      LoadTemplate(bad, loaded);
      // Reached only if no exception was thrown.
      QFAIL("accepted");
    } catch (const ETemplateFile& error) {
      // The message names the file that was refused.
      QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("无法读取模板 %1：不是邮件模板文件").arg(bad));
    }
  }
};

namespace {
// Constructed during static initialisation; the unnamed namespace keeps its name in this file.
const RegisterTest<MergedRunTest> registered;
}

}  // namespace campaign::testing

#include "MergedRunTest.moc"
