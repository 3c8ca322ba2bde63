/*
 * Runs one IMAP check of a mailbox through libcurl. Run opens a Session, whose single easy handle
 * carries every command, and for INBOX and an optional second folder it sends EXAMINE, then UID
 * SEARCH, then one UID FETCH per new message. The untagged answers arrive through the header
 * callback into the Session's Transfer, and the small parsers here pull the UIDVALIDITY, the UID
 * list and the message literal out of that text. Each literal goes to ReadMessage and
 * ApplyVerdict, after which the folder's MailboxState mark moves past it. One deadline, counted
 * from the Session's creation, and the shared cancel flag are checked by the progress callback
 * during every command.
 */
#include "mailbox/MailboxCheck.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>

#include "mailbox/BounceReader.h"
#include "platform/AsciiText.h"
#include "platform/TlsSession.h"

namespace mailbox {
namespace {

namespace ascii = platform::ascii;
using Clock = std::chrono::steady_clock;

// curl_global_init must run before the first easy handle is made; call_once makes checks started
// on several worker threads run it exactly once per process.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Finds label anywhere in text, ignoring letter case, and parses the decimal digits right after
// it: "[UIDVALIDITY 1234]" with the label "[UIDVALIDITY " gives 1234. found ends false, and the
// value 0, when the label is absent or no digit follows it.
std::uint32_t NumberAfter(std::string_view text, std::string_view label, bool& found) {
  const std::size_t at = ascii::FindText(text, label);
  found = at != std::string_view::npos;
  std::uint32_t value = 0;
  if (!found) return 0;
  const char* begin = text.data() + at + label.size();
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  found = error == std::errc() && end != begin;
  return value;
}

// "* SEARCH 4 7 9" (several lines when a server splits them).
std::vector<std::uint32_t> SearchedUids(std::string_view response) {
  std::vector<std::uint32_t> uids;
  while (!response.empty()) {
    const std::size_t end = response.find('\n');
    std::string_view line = ascii::Trim(response.substr(0, end));
    response.remove_prefix(end == std::string_view::npos ? response.size() : end + 1);
    // Other untagged lines in the answer are skipped; the keyword matches in either letter case.
    if (!ascii::StartsWithText(line, "* SEARCH")) continue;
    // Drops the 8 bytes of "* SEARCH"; numbers are then read one after another until something
    // that is not a number, the end of the line included.
    line.remove_prefix(8);
    while (!line.empty()) {
      line = ascii::TrimLeft(line);
      std::uint32_t uid = 0;
      const auto [next, error] = std::from_chars(line.data(), line.data() + line.size(), uid);
      if (error != std::errc()) break;
      uids.push_back(uid);
      line.remove_prefix(static_cast<std::size_t>(next - line.data()));
    }
  }
  // Sorted and without duplicates, so "* SEARCH 9 4 4" yields 4, 9; Run fetches in this order and
  // the mark therefore only grows.
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  return uids;
}

// The literal of "* n FETCH (UID u BODY[]<0> {size}\r\n...)": nullopt when
// the response holds no whole one (the line was cut).
std::optional<std::string_view> FetchedLiteral(std::string_view response) {
  const std::size_t fetch = ascii::FindText(response, " FETCH ");
  if (fetch == std::string_view::npos) return std::nullopt;
  const std::size_t open = response.find('{', fetch);
  const std::size_t close = open == std::string_view::npos ? open : response.find('}', open);
  if (close == std::string_view::npos) return std::nullopt;
  std::size_t size = 0;
  const auto [end, error] = std::from_chars(response.data() + open + 1, response.data() + close, size);
  // The braces must hold digits only: "{12}" gives 12, while "{}" or "{12+}" gives nullopt.
  if (error != std::errc() || end != response.data() + close) return std::nullopt;
  std::size_t start = close + 1;
  // The literal starts after the line's CRLF; a bare LF is accepted as well.
  if (start < response.size() && response[start] == '\r') ++start;
  if (start < response.size() && response[start] == '\n') ++start;
  // With "{12}" and only 10 bytes after it the literal was cut, and nullopt is returned rather
  // than a short message.
  if (response.size() - start < size) return std::nullopt;
  return response.substr(start, size);
}

// Whether the server answered the fetch with nothing: the message went
// between the search and the fetch.
bool FetchedNothing(std::string_view response) { return ascii::FindText(response, " FETCH ") == std::string_view::npos; }

// What a Session's callbacks share during one perform: the collected untagged text, the caller's
// cancel flag, the deadline of the whole check and whether Watch stopped the transfer for lack of
// time.
struct Transfer {
  std::string response;
  const std::atomic<bool>* cancelled;
  Clock::time_point deadline;
  // Set only by Watch; Command needs it to tell a timeout from a cancellation, since both abort
  // through the callback.
  bool timedOut = false;
};

// Header callback: appends every piece libcurl passes, so after a perform response holds the
// command's untagged lines in arrival order. Returning the full size keeps the transfer going.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->response.append(data, size * count);
  return size * count;
}

// Body callback: the first line already reaches the header stream, so the body is dropped;
// returning the size tells libcurl it was consumed.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Called while libcurl sets up the TLS context; it passes that context and the account's pinned
// fingerprint to TrustPinnedCertificate and returns CURLE_OK whatever that call does.
CURLcode TrustPin(CURL*, void* opensslContext, void* account) {
  platform::TrustPinnedCertificate(opensslContext, static_cast<const ImapAccount*>(account)->pinnedFingerprint);
  return CURLE_OK;
}

// Progress callback: a nonzero return aborts the perform with CURLE_ABORTED_BY_CALLBACK. The
// cancel flag is tested first, so a cancel that comes after the deadline has passed still counts
// as a cancel.
int Watch(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->cancelled->load()) return 1;
  if (Clock::now() >= transfer->deadline) {
    transfer->timedOut = true;
    return 1;
  }
  return 0;
}

// Why a command failed, in words for the user.
std::string Explain(CURLcode code, const ImapAccount& account, const char* detail, bool timedOut) {
  // A timeout is reported first, whether Watch or libcurl's own CURLOPT_TIMEOUT_MS ended the
  // command; its text names the whole time limit, not what was left of it.
  const std::string server = account.host + ":" + std::to_string(account.port);
  if (timedOut || code == CURLE_OPERATION_TIMEDOUT)
    return "收取邮件超时（" + std::to_string(account.timeLimitSeconds) + " 秒），服务器 " + server + " 没有及时响应";
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return "找不到 IMAP 服务器 " + account.host + "，请检查服务器名称";
    case CURLE_COULDNT_CONNECT: return "无法连接 IMAP 服务器 " + server + "，请检查服务器和端口";
    case CURLE_LOGIN_DENIED: return "IMAP 登录失败，请检查账号和授权码，并确认邮箱已开启 IMAP 服务";
    case CURLE_USE_SSL_FAILED: return "IMAP 服务器 " + server + " 不支持 STARTTLS 加密，已拒绝以明文登录";
    case CURLE_PEER_FAILED_VERIFICATION: return "IMAP 服务器 " + server + " 的证书无法验证，已停止收取";
    case CURLE_SSL_CONNECT_ERROR: return "与 IMAP 服务器 " + server + " 建立加密连接失败";
    case CURLE_QUOTE_ERROR: return std::string("IMAP 服务器拒绝了请求：") + detail;
    default: break;
  }
  std::string text = "与 IMAP 服务器 " + server + " 的连接出错";
  // detail is the libcurl error buffer; it is appended only when it holds text.
  if (detail != nullptr && *detail != '\0') text.append("：").append(detail);
  return text;
}

// Owns one libcurl easy handle that every Command reuses. It refers to the account and the cancel
// flag, which must outlive it, and hands libcurl pointers to its own transfer_ and error_, so it
// is neither copied nor assigned.
class Session {
 public:
  Session(const ImapAccount& account, const std::atomic<bool>& cancelled) : account_(account), curl_(curl_easy_init()) {
    transfer_.cancelled = &cancelled;
    // One deadline for all commands: with timeLimitSeconds 60, a check whose earlier commands took
    // 45 seconds leaves 15 for the rest.
    transfer_.deadline = Clock::now() + std::chrono::seconds(account.timeLimitSeconds);
    // kTls connects with imaps, encrypted from the start; any other setting uses imap, and
    // CURLOPT_USE_SSL below then requires STARTTLS.
    const bool tls = account.security == ImapSecurity::kTls;
    const std::string url = std::string(tls ? "imaps://" : "imap://") + account.host + ":" + std::to_string(account.port) + "/";
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "imap,imaps");
    // STARTTLS or nothing: a login never goes out in the clear.
    curl_easy_setopt(curl_, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl_, CURLOPT_USERNAME, account.login.c_str());
    curl_easy_setopt(curl_, CURLOPT_PASSWORD, account.password.c_str());
    if (!account.caFile.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, account.caFile.c_str());
    // With a pin, libcurl calls TrustPin for each TLS context with this account; the pointer is to
    // the referenced account, which must stay alive as long as the Session.
    if (!account.pinnedFingerprint.empty()) {
      curl_easy_setopt(curl_, CURLOPT_SSL_CTX_FUNCTION, TrustPin);
      curl_easy_setopt(curl_, CURLOPT_SSL_CTX_DATA, const_cast<ImapAccount*>(&account_));
    }
    // No signals are used for timeouts, as required when libcurl runs on a worker thread.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    // libcurl hands a custom command's literal only to the header
    // callback, line by line as it came; the body sees the first line.
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &transfer_);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Discard);
    // libcurl calls the progress function only when NOPROGRESS is off; without it Watch, and with
    // it cancellation and the deadline, would never run.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, Watch);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, &transfer_);
    // libcurl writes the text of a failure here; Command empties it before each perform so an
    // older message is not reported.
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
  }
  ~Session() { curl_easy_cleanup(curl_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // One command on the one connection; its untagged answers, or the
  // reason it failed.
  bool Command(const std::string& command, std::string& response, std::string& why) {
    // Collect only appends, so what the previous command left is cleared first.
    transfer_.response.clear();
    error_[0] = '\0';
    // Time left of the whole check in milliseconds; at zero or below the command is not sent at
    // all.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(transfer_.deadline - Clock::now()).count();
    if (left <= 0) {
      why = Explain(CURLE_OPERATION_TIMEDOUT, account_, "", true);
      return false;
    }
    // libcurl also bounds the perform by the time left, beside Watch's own check.
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, command.c_str());
    const CURLcode code = curl_easy_perform(curl_);
    // The swap hands the collected text to the caller without a copy, also on failure; the
    // caller's old string lands in transfer_ and is cleared by the next command.
    response.swap(transfer_.response);
    if (code == CURLE_OK) return true;
    // An abort by the callback that was not a timeout is a cancellation; Run recognises it by
    // exactly this text.
    if (code == CURLE_ABORTED_BY_CALLBACK && !transfer_.timedOut) {
      why = "已取消收取";
      return false;
    }
    why = Explain(code, account_, error_, transfer_.timedOut);
    return false;
  }

 private:
  const ImapAccount& account_;
  CURL* curl_;
  Transfer transfer_;
  // Sized CURL_ERROR_SIZE, as libcurl requires of an error buffer.
  char error_[CURL_ERROR_SIZE] = {};
};

// Writes a run of UTF-16 units as modified UTF-7: the units as big-endian bytes, base64-coded with
// ',' in place of '/', without padding, between '&' and '-'. One unit U+00E9 gives bytes 00 E9,
// coded "AOk", so "&AOk-". It empties the run; an empty run writes nothing.
void AppendUtf7Run(std::u16string& run, std::string& out) {
  if (run.empty()) return;
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";
  std::string bytes;
  for (char16_t unit : run) {
    bytes.push_back(static_cast<char>(unit >> 8));
    bytes.push_back(static_cast<char>(unit & 0xFF));
  }
  out.push_back('&');
  std::size_t i = 0;
  // Each 3 bytes give 4 characters; a last 1 or 2 bytes give 2 or 3, the missing bits taken as
  // zeros.
  for (; i < bytes.size(); i += 3) {
    const unsigned b0 = static_cast<unsigned char>(bytes[i]);
    const unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    out.push_back(alphabet[b0 >> 2]);
    out.push_back(alphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    if (i + 1 < bytes.size()) out.push_back(alphabet[((b1 & 15) << 2) | (b2 >> 6)]);
    if (i + 2 < bytes.size()) out.push_back(alphabet[b2 & 63]);
  }
  out.push_back('-');
  run.clear();
}

}  // namespace

// Printable ASCII is copied after flushing any pending run; every other character is decoded from
// UTF-8 into run until the next printable one or the end.
std::string ImapFolderArgument(std::string_view name) {
  // UTF-8 to UTF-16 runs of what IMAP cannot carry as it is.
  std::string encoded;
  std::u16string run;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c < 0x7F) {
      AppendUtf7Run(run, encoded);
      // '&' opens an encoded run in modified UTF-7, so a literal one is written "&-".
      encoded += c == '&' ? "&-" : std::string(1, static_cast<char>(c));
      ++i;
      continue;
    }
    // A byte below 0xC0 that is not printable ASCII consumes one byte and stands for U+FFFD.
    std::uint32_t point = 0xFFFD;
    std::size_t length = 1;
    // The lead byte picks the length, 0xF0 and up four bytes, 0xE0 three, 0xC0 two; the low six
    // bits of each following byte are appended.
    if (c >= 0xF0 && i + 3 < name.size()) {
      length = 4;
      point = ((c & 0x07u) << 18) | ((name[i + 1] & 0x3Fu) << 12) | ((name[i + 2] & 0x3Fu) << 6) | (name[i + 3] & 0x3Fu);
    } else if (c >= 0xE0 && i + 2 < name.size()) {
      length = 3;
      point = ((c & 0x0Fu) << 12) | ((name[i + 1] & 0x3Fu) << 6) | (name[i + 2] & 0x3Fu);
    } else if (c >= 0xC0 && i + 1 < name.size()) {
      length = 2;
      point = ((c & 0x1Fu) << 6) | (name[i + 1] & 0x3Fu);
    }
    i += length;
    // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD83D and 0xDE00.
    if (point >= 0x10000) {
      point -= 0x10000;
      run.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
      run.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
    } else {
      run.push_back(static_cast<char16_t>(point));
    }
  }
  AppendUtf7Run(run, encoded);
  // The result is an IMAP quoted string, so '"' and '\' inside it get a backslash.
  std::string quoted = "\"";
  for (char c : encoded) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

// A partial or failed check still shows what the messages read so far found, followed by the
// reason.
std::string CheckOutcome::Text() const {
  std::string text = tally.Summary();
  if (!error.empty()) text.append("。").append(error);
  return text;
}

// The account and state are taken by value; the sink is held by reference and must outlive Run.
MailboxCheck::MailboxCheck(ImapAccount account, MailboxState state, FindingSink& sink, ApplyOptions options)
    : account_(std::move(account)), state_(std::move(state)), sink_(sink), options_(options) {}

// Walks the folders in turn and returns at the first failure with complete false; the tally keeps
// the findings of every message handled before it. Progress is reported once with done 0 before a
// folder's first fetch, then after each message.
CheckOutcome MailboxCheck::Run() {
  InitCurlOnce();
  CheckOutcome outcome;
  // Watch reads cancelled_ during each command, so Cancel() from another thread stops the command
  // in progress.
  Session session(account_, cancelled_);
  std::vector<std::string> folders = {"INBOX"};
  // The configured folder follows INBOX unless it names INBOX in any letter case, which would read
  // it twice.
  if (!account_.folder.empty() && !ascii::SameText(account_.folder, "INBOX")) folders.push_back(account_.folder);

  std::string response;
  for (const std::string& folder : folders) {
    if (!session.Command("EXAMINE " + ImapFolderArgument(folder), response, outcome.error)) {
      // A cancel is recognised only by the text Command gives it; an INBOX failure keeps the bare
      // reason, any other folder gets its name put in front.
      outcome.cancelled = outcome.error == "已取消收取";
      if (folder != "INBOX" && !outcome.cancelled) outcome.error = "无法打开文件夹“" + folder + "”：" + outcome.error;
      return outcome;
    }
    bool found = false;
    // Without UIDVALIDITY in the EXAMINE answer the folder is read from UID 1.
    const std::uint32_t uidValidity = NumberAfter(response, "[UIDVALIDITY ", found);
    // A folder never checked reads as {0, 0}.
    MailboxState::Mark mark = state_.Read(account_.Key(), folder);
    // A folder made anew numbers its messages anew: read it from the start.
    if (!found || mark.uidValidity != uidValidity) mark = {uidValidity, 0};

    // Asks only for UIDs above the mark: with lastUid 41 the command is "UID SEARCH UID 42:*".
    if (!session.Command("UID SEARCH UID " + std::to_string(mark.lastUid + 1) + ":*", response, outcome.error)) {
      outcome.cancelled = outcome.error == "已取消收取";
      return outcome;
    }
    std::vector<std::uint32_t> uids = SearchedUids(response);
    // "n:*" always names the last message, even one below n.
    std::erase_if(uids, [&](std::uint32_t uid) { return uid <= mark.lastUid; });

    CheckProgress progress{folder, 0, static_cast<int>(uids.size())};
    if (progress_) progress_(progress);
    // The mark moves past a message only once its verdict went to the sink;
    // it is written every so often and whenever the check ends, also by a
    // lost connection. A crash in between only reads some messages again,
    // which the sink takes as the same findings.
    const auto saveMark = [&]() {
      // A failed write puts its reason in the outcome and returns false, on which Run stops.
      try {
        state_.Write(account_.Key(), folder, mark);
        return true;
      } catch (const std::exception& e) {
        outcome.error = e.what();
        return false;
      }
    };
    for (const std::uint32_t uid : uids) {
      // BODY.PEEK leaves the message's \Seen flag alone, and <0.n> asks for at most
      // kBytesPerMessage bytes from the start.
      const std::string fetch =
          "UID FETCH " + std::to_string(uid) + " BODY.PEEK[]<0." + std::to_string(kBytesPerMessage) + ">";
      if (!session.Command(fetch, response, outcome.error)) {
        outcome.cancelled = outcome.error == "已取消收取";
        if (!outcome.cancelled)
          outcome.error = "读取文件夹“" + folder + "”的邮件时连接中断（" + outcome.error +
                          "），此前已读的邮件已记下，下次从中断处继续";
        // The mark holds the last message handled, so the next check starts again with the one
        // that failed.
        saveMark();
        return outcome;
      }
      const std::optional<std::string_view> bytes = FetchedLiteral(response);
      // A cut literal stops the check; an answer without any FETCH means the message went after
      // the search, and it is passed over.
      if (!bytes && !FetchedNothing(response)) {
        outcome.error = "读取文件夹“" + folder + "”的邮件时服务器的回应不完整，此前已读的邮件已记下，下次从中断处继续";
        saveMark();
        return outcome;
      }
      if (bytes) {
        // The source names account, folder, UIDVALIDITY and UID, so a message read again after a
        // crash gets the same name.
        const std::string source = account_.Key() + "/" + folder + "/" + std::to_string(uidValidity) + "/" + std::to_string(uid);
        ApplyVerdict(ReadMessage(*bytes), source, sink_, options_, outcome.tally);
      }
      // Advanced also for a message that vanished, so it is not asked for again.
      mark.lastUid = uid;
      ++progress.done;
      // Every 200th message writes the mark; a write that fails ends the check with its reason in
      // the outcome.
      if (progress.done % 200 == 0 && !saveMark()) return outcome;
      if (progress_) progress_(progress);
    }
    // Each folder's final mark is written before the next folder is opened.
    if (!saveMark()) return outcome;
  }
  // Reached only when every folder was searched, fetched to its end and its mark written.
  outcome.complete = true;
  return outcome;
}

}  // namespace mailbox
