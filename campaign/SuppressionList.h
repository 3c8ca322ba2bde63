#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace campaign {

// Why an address gets no more mail. The stored names never change once
// written (rename a value here, never its name).
enum class SuppressionKind {
  Unsubscribed,        // "unsubscribed"  退订: the reader asked
  HardBounce,          // "hard-bounce"   硬退信: the mailbox does not exist
  RepeatedSoftBounce,  // "soft-bounces"  多次软退信: temporary bounces from several campaigns
  Manual,              // "manual"        手动: the user put it there
};

std::string_view KindName(SuppressionKind kind);
std::optional<SuppressionKind> KindFromName(std::string_view name);
// 退订, 硬退信, 多次软退信, 手动.
QString KindLabel(SuppressionKind kind);

// The form in which two addresses are the same mailbox: the domain's ASCII
// letters in lower case, the user part as typed (a server may tell
// "Bob" from "bob" there), blanks around it gone.
std::string SuppressionKey(std::string_view address);

// Texts are code page bytes, like every text behind the window; dates are
// local "yyyy-MM-dd HH:mm:ss".
struct SuppressionEntry {
  std::string address;
  SuppressionKind kind = SuppressionKind::Manual;
  std::string date;
  std::string source;  // the campaign, or the Message-ID of a bounce

  bool operator==(const SuppressionEntry&) const = default;
};

// A message that may be an unsubscribe or a bounce but that the program
// would not act on alone (待确认).
struct PendingEntry {
  std::int64_t id = 0;
  std::string address;
  std::string detail;
  std::string source;
  std::string date;
};

// The addresses that must not get mail again (退订与退信名单), kept between
// campaigns in an SQLite file in the user's data folder, private to the
// user. Both faces skip them before sending; the run adds the addresses
// servers call unknown; a reader of the sending mailbox adds unsubscribes
// and bounces through the same plain calls.
//
// Used on the thread that made it. A call that cannot read or write the
// file throws std::runtime_error with a Chinese text (UTF-8).
class SuppressionList {
 public:
  explicit SuppressionList(QString path);
  ~SuppressionList();
  SuppressionList(const SuppressionList&) = delete;
  SuppressionList& operator=(const SuppressionList&) = delete;

  // Beside the campaign journal, in the user's data folder.
  static QString DefaultPath();
  const QString& Path() const { return path_; }

  bool Contains(std::string_view address) const;
  // False when the address was listed already: its first entry stays, so
  // the reason a mailbox was first dropped is not lost.
  bool Add(std::string_view address, SuppressionKind kind, std::string_view source);
  bool Remove(std::string_view address);
  // The entries whose address or source holds the text (ASCII letters of
  // either case alike), by address; every entry for an empty text.
  std::vector<SuppressionEntry> Search(std::string_view text) const;
  // Every listed address as SuppressionKey gives it: one read for a run of
  // many rows rather than a query per row.
  std::unordered_set<std::string> Keys() const;
  // The same with each entry's kind, for showing a whole list of rows.
  std::unordered_map<std::string, SuppressionKind> KindsByKey() const;

  // The list as CSV for a spreadsheet (code page, CR LF, a header line,
  // cells neutralised as in every CSV the program writes): address, kind
  // (its Chinese label), date, source.
  std::string ExportCsv() const;
  // Rows of such a file, or a file of addresses alone (a kind it does not
  // name is 手动); the number of addresses added.
  int ImportCsv(std::string_view csv);

  // The addresses a campaign sent to, in one transaction: a bounce may
  // suppress only an address we sent to.
  void RecordSent(const std::vector<std::string>& addresses, std::string_view campaign);
  bool WasSentTo(std::string_view address) const;

  // Records a temporary bounce of the address in a campaign (its source)
  // and gives the number of campaigns that bounced it so; at the limit the
  // address is added as 多次软退信. The same source counts once.
  int CountSoftBounce(std::string_view address, std::string_view source);
  void SetSoftBounceLimit(int limit) { softBounceLimit_ = limit; }
  int SoftBounceLimit() const { return softBounceLimit_; }
  static constexpr int kDefaultSoftBounceLimit = 3;

  // 待确认: kept until the user decides.
  std::int64_t AddPending(std::string_view address, std::string_view detail, std::string_view source);
  std::vector<PendingEntry> Pending() const;
  // 加入名单 (`add`, as this kind) or 忽略: either way the entry leaves the
  // pending table.
  void Decide(std::int64_t id, bool add, SuppressionKind kind = SuppressionKind::Unsubscribed);

 private:
  class Db;
  QString path_;
  std::unique_ptr<Db> db_;
  int softBounceLimit_ = kDefaultSoftBounceLimit;
};

}  // namespace campaign
