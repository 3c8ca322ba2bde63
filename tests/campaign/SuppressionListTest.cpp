/*
 * Checks the list of addresses that get no more mail against a real file, with a fresh temporary
 * folder for each test. It covers matching that ignores the domain's case but not the user part's,
 * and kinds and first reasons that are kept when the file is reopened. It also covers owner-only
 * file permissions, a CSV export whose formula-like cells are neutralised and which imports back,
 * the record of sent addresses, the soft-bounce limit, and pending entries that wait for a
 * decision. Each slot opens its own SuppressionList on Path() or on a path of its own, so slots
 * share nothing but a folder that init makes anew.
 */
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "TestRegistry.h"
#include "campaign/SuppressionList.h"
#include "platform/qt/TextBoundary.h"

namespace campaign::testing {

namespace {

// Converts a UTF-8 literal into the narrow text the list keeps, through the lenient Qt conversion,
// so expected values match what the list stores under the runner's Chinese system.
std::string Gbk(const char* utf8) { return platform::qt::FromQStringLenient(QString::fromUtf8(utf8)); }

}  // namespace

class SuppressionListTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // init runs before every slot; replacing the pointer deletes the previous folder with its
    // files, so no slot sees another's list.
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
  }

  // The domain's case never makes two mailboxes; the user part's may.
  void MatchesTheDomainWithoutCase() {
    // listed is the address that is added, asked is the text that is queried, and contained says
    // whether the two must match.
    struct Case {
      const char* listed;
      const char* asked;
      bool contained;
    };
    const std::vector<Case> cases = {
        {"Bob@Example.COM", "Bob@example.com", true},
        {"Bob@Example.COM", "  Bob@EXAMPLE.com\t", true},
        {"Bob@example.com", "bob@example.com", false},
        {"bob@example.com", "bob@example.co", false},
        {"bob@example.com", "xbob@example.com", false},
    };
    for (const Case& c : cases) {
      SuppressionList list(folder_->filePath(QString::fromLatin1(c.asked).trimmed() + QLatin1String(c.listed)));
      QVERIFY(list.Add(c.listed, SuppressionKind::Manual, ""));
      QVERIFY2(list.Contains(c.asked) == c.contained, c.asked);
      // A key built from the asked text, surrounding whitespace and domain case included, is found
      // exactly once only when it matches, so the key normalises both.
      QCOMPARE(list.Keys().count(SuppressionKey(c.asked)) == 1, c.contained);
      // Removing by the asked form succeeds only when it matches; the next line then expects the
      // listed form to be gone in just those cases.
      QCOMPARE(list.Remove(c.asked), c.contained);
      QCOMPARE(list.Contains(c.listed), !c.contained);
    }
  }

  // Each kind survives the file, and an address listed once keeps the
  // reason it was first dropped for.
  void KeepsEachKindAndTheFirstReason() {
    // One address per kind, in the order that Search("") is expected to return them.
    const std::vector<std::pair<const char*, SuppressionKind>> kinds = {
        {"a@x.cn", SuppressionKind::Unsubscribed},
        {"b@x.cn", SuppressionKind::HardBounce},
        {"c@x.cn", SuppressionKind::RepeatedSoftBounce},
        {"d@x.cn", SuppressionKind::Manual},
    };
    {
      // The inner scope closes the list before reopening, so what `reopened` sees was read back
      // from the file.
      SuppressionList list(Path());
      for (const auto& [address, kind] : kinds) QVERIFY(list.Add(address, kind, "<id@x.cn>"));
      QVERIFY(!list.Add("a@X.CN", SuppressionKind::Manual, "later"));
    }
    SuppressionList reopened(Path());
    const std::vector<SuppressionEntry> entries = reopened.Search("");
    QCOMPARE(entries.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      QCOMPARE(entries[i].address, std::string(kinds[i].first));
      QCOMPARE(entries[i].kind, kinds[i].second);
      QCOMPARE(entries[i].source, std::string("<id@x.cn>"));
    }
    QCOMPARE(reopened.Search("B@X").size(), std::size_t{1});
    QCOMPARE(reopened.Search("nobody").size(), std::size_t{0});
  }

  // Every address of every campaign goes into it: nobody else may read it.
  void TheFileIsPrivate() {
    { SuppressionList list(Path()); }
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(Path()).constData(), &info), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    QCOMPARE(info.st_mode & 0777, 0600u);
  }

  // The export opens in a spreadsheet without running a formula a bounce
  // put into its source, and imports back to the same list.
  void CsvRoundTripsWithNeutralisedCells() {
    // A source that a spreadsheet would run as a formula, holding both commas and quotes.
    const std::string source = "=HYPERLINK(\"http://evil\",\"x\")";
    const std::string chineseSource = Gbk("活动：新年促销, 第二轮");
    std::string exported;
    std::vector<SuppressionEntry> before;
    {
      SuppressionList list(Path());
      // The address itself begins with "-", which spreadsheets may also take as the start of a
      // formula.
      list.Add("-x@evil.cn", SuppressionKind::HardBounce, source);
      list.Add("li@x.cn", SuppressionKind::Unsubscribed, chineseSource);
      list.Add("wang@x.cn", SuppressionKind::RepeatedSoftBounce, "");
      exported = list.ExportCsv();
      before = list.Search("");
    }
    // A cell that starts with "-" or "=" gets a leading apostrophe; this one stays unquoted
    // because it holds no comma or quote.
    QVERIFY(exported.find("'-x@evil.cn,") != std::string::npos);
    // The source gets the apostrophe, then is quoted because it holds commas and quotes, with each
    // inner quote doubled.
    QVERIFY(exported.find("\"'=HYPERLINK(\"\"http://evil\"\",\"\"x\"\")\"") != std::string::npos);
    // The kind is written as its Chinese label in the list's narrow encoding.
    QVERIFY(exported.find(Gbk("硬退信")) != std::string::npos);

    SuppressionList other(folder_->filePath(QStringLiteral("other.sqlite")));
    // All three rows come in, and the apostrophes are taken off again, since the entries must
    // equal `before`.
    QCOMPARE(other.ImportCsv(exported), 3);
    QCOMPARE(other.Search(""), before);
    // A second import adds nothing, because every address is already listed.
    QCOMPARE(other.ImportCsv(exported), 0);
  }

  // A plain file of addresses, one a line, is a list the user put together.
  void ImportsBareAddresses() {
    SuppressionList list(Path());
    // The empty line and the text without "@" are skipped, and both CRLF and LF end a line, giving
    // 2.
    QCOMPARE(list.ImportCsv("a@x.cn\r\n\r\nnot an address\nB@X.CN\n"), 2);
    const std::vector<SuppressionEntry> entries = list.Search("");
    QCOMPARE(entries.size(), std::size_t{2});
    // A bare line carries no kind, so it is listed as Manual.
    QCOMPARE(entries[0].kind, SuppressionKind::Manual);
  }

  void RemembersWhomItSentTo() {
    SuppressionList list(Path());
    list.RecordSent({"a@x.cn", "B@Y.CN"}, "hello");
    QVERIFY(list.WasSentTo("a@X.cn"));
    QVERIFY(list.WasSentTo("B@y.cn"));
    QVERIFY(!list.WasSentTo("c@x.cn"));
  }

  // A mailbox full for one campaign is no reason to drop it; full in three
  // is. The same campaign's bounces count once.
  void SoftBouncesSuppressAtTheLimit() {
    SuppressionList list(Path());
    // The default limit is three campaigns: counts go 1, still 1 for the same campaign in upper
    // case, then 2, and the third campaign lists the address.
    QCOMPARE(list.CountSoftBounce("a@x.cn", "campaign 1"), 1);
    QCOMPARE(list.CountSoftBounce("A@X.CN", "campaign 1"), 1);
    QCOMPARE(list.CountSoftBounce("a@x.cn", "campaign 2"), 2);
    QVERIFY(!list.Contains("a@x.cn"));
    QCOMPARE(list.CountSoftBounce("a@x.cn", "campaign 3"), 3);
    QVERIFY(list.Contains("a@x.cn"));
    QCOMPARE(list.Search("a@x.cn").at(0).kind, SuppressionKind::RepeatedSoftBounce);

    // With the limit lowered to 2, the second campaign's bounce is enough to list the address.
    list.SetSoftBounceLimit(2);
    list.CountSoftBounce("b@x.cn", "campaign 1");
    QVERIFY(!list.Contains("b@x.cn"));
    list.CountSoftBounce("b@x.cn", "campaign 2");
    QVERIFY(list.Contains("b@x.cn"));
  }

  void PendingEntriesWaitForADecision() {
    SuppressionList list(Path());
    // AddPending returns an id for Decide; Pending() keeps the order in which entries were added,
    // so at(1) is the second.
    const std::int64_t keep = list.AddPending("a@x.cn", "TD", "<1@x.cn>");
    const std::int64_t drop = list.AddPending("b@x.cn", Gbk("请不要再发"), "<2@x.cn>");
    QCOMPARE(list.Pending().size(), std::size_t{2});
    QCOMPARE(list.Pending().at(1).detail, Gbk("请不要再发"));
    // true lists the address with the pending entry's source; false drops the entry without
    // listing it.
    list.Decide(keep, true);
    list.Decide(drop, false);
    QVERIFY(list.Pending().empty());
    QVERIFY(list.Contains("a@x.cn"));
    QCOMPARE(list.Search("a@x.cn").at(0).source, std::string("<1@x.cn>"));
    QVERIFY(!list.Contains("b@x.cn"));
  }

 private:
  // The same file name every time, so reopening within a slot finds the same file.
  QString Path() const { return folder_->filePath(QStringLiteral("suppression.sqlite")); }

  std::unique_ptr<QTemporaryDir> folder_;
};

namespace {
// Registered when the program starts; TestMain runs every registered class in turn.
const RegisterTest<SuppressionListTest> registered;
}

}  // namespace campaign::testing

#include "SuppressionListTest.moc"
