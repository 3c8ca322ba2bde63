// The check against real servers on loopback: a private Dovecot seeded
// with real Postfix reports, replies, a huge message and broken MIME; a
// server that drops the line in the middle of a FETCH; a silent one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "DovecotInstance.h"
#include "PythonPeer.h"
#include "RecordingSink.h"
#include "SilentServer.h"
#include "mailbox/MailboxCheck.h"
#include "platform/FileReplacement.h"

namespace mailbox {
namespace {

const std::string kCerts = BULKMAIL_TEST_CERTS_DIR;

std::string Fixture(const std::string& name) { return platform::ReadWholeFile(std::string(MAILBOX_FIXTURES_DIR) + "/" + name); }

// A folder of the test's own for the marks, removed afterwards.
class StateFolder {
 public:
  StateFolder() {
    char pattern[] = "/tmp/bulkmail-mailbox-state-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable array, not a
    // string literal. Each test gets a new empty folder.
    folder_ = mkdtemp(pattern);
  }
  ~StateFolder() { std::filesystem::remove_all(folder_); }
  // The state file sits under data/ inside the folder, so remove_all in the destructor takes it
  // along with anything else the check writes there.
  std::string Path() const { return folder_ + "/data/MailboxCheck.ini"; }

 private:
  std::string folder_;
};

// sentTo holds every bounced address in the fixtures so they all count as ours. The one token maps
// to the unsubscribe fixture's reader.
test::RecordingSink SinkThatSentToAll() {
  test::RecordingSink sink;
  sink.sentTo = {"nobody@example.org", "first@example.org", "second@example.org", "late@example.net",
                 "gone@example.com", "full@example.com", "nosuch@example.net", "quota@example.net",
                 "wrong@163.example"};
  sink.tokens = {{"BMQ7K2XD9P", "reader@example.com"}};
  return sink;
}

class DovecotCheck : public testing::Test {
 protected:
  // One Dovecot serves the whole suite and is seeded once. If it could not start, seeding is
  // skipped and SetUp skips every test with the reason.
  static void SetUpTestSuite() {
    server_ = new support::DovecotInstance(kCerts);
    if (!server_->Problem().empty()) return;
    for (const char* name : {"postfix-unknown-user.eml", "postfix-two-unknown-users.eml", "postfix-delayed.eml",
                             "exim-failed.eml", "exim-delayed.eml", "qmail-failed.eml", "cn-system-bounce.eml",
                             "unsubscribe-reply.eml", "out-of-office.eml", "malformed-mime.eml"})
      server_->Deliver(Fixture(name));
    std::string huge = "From: friend@example.com\r\nSubject: photos\r\nContent-Type: text/plain\r\n\r\n";
    // 200000 lines of 65 bytes, about 13 MB. The first test expects this message to end up before
    // a person.
    for (int i = 0; i < 200000; ++i) huge += "a line of a very large message, more than the check reads of it\r\n";
    server_->Deliver(huge);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!server_->Problem().empty()) GTEST_SKIP() << server_->Problem();
  }

  ImapAccount Account(ImapSecurity security) const {
    ImapAccount account;
    account.host = "localhost";
    account.security = security;
    // With TLS the check uses the implicit-TLS port; any other setting uses the plain IMAP port,
    // where STARTTLS is negotiated.
    account.port = security == ImapSecurity::kTls ? server_->ImapsPort() : server_->ImapPort();
    account.login = support::DovecotInstance::kLogin;
    account.password = support::DovecotInstance::kPassword;
    account.caFile = kCerts + "/ca.pem";
    account.timeLimitSeconds = 30;
    return account;
  }

  // A static pointer, because the static suite hooks create and delete the server.
  static support::DovecotInstance* server_;
};

support::DovecotInstance* DovecotCheck::server_ = nullptr;

TEST_F(DovecotCheck, ReadsEveryNewMessageOnceAndLeavesTheMailboxUnread) {
  StateFolder state;
  test::RecordingSink sink = SinkThatSentToAll();
  ImapAccount account = Account(ImapSecurity::kTls);
  account.folder = "退信";
  // The second argument names the folder to deliver into.
  server_->Deliver(Fixture("qmail-failed.eml"), "&kABP4Q-");  // the folder "退信" as Dovecot stores it

  std::vector<CheckProgress> seen;
  MailboxCheck check(account, MailboxState(state.Path()), sink);
  check.OnProgress([&](const CheckProgress& p) { seen.push_back(p); });
  const CheckOutcome first = check.Run();
  ASSERT_TRUE(first.complete) << first.Text();
  // INBOX: seven hard, two soft; the folder: the qmail report's two again.
  EXPECT_EQ(first.Text(), "新增硬退信 9，退订 1，软退信 2，无法识别 2");
  EXPECT_EQ(first.tally.autoReplies, 1);
  // The broken and the huge message are the two pending, so the test reads the counts before its
  // own later delivery to INBOX.
  EXPECT_EQ(sink.pending.size(), 2u);  // the broken message and the huge one
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().folder, "退信");
  EXPECT_EQ(seen.back().done, 1);
  const auto lastOfInbox = std::find_if(seen.rbegin(), seen.rend(), [](const CheckProgress& p) { return p.folder == "INBOX"; });
  ASSERT_NE(lastOfInbox, seen.rend());
  // Ten seeded fixtures plus the huge message give 11 in INBOX. The folder's last progress report
  // of 1 comes from its single qmail report.
  EXPECT_EQ(lastOfInbox->done, 11);
  EXPECT_EQ(lastOfInbox->total, 11);

  // Read-only: Dovecot moved them to cur/, but none carries the seen flag.
  for (const auto& file : std::filesystem::directory_iterator(server_->Maildir() + "/cur")) {
    const std::string name = file.path().filename().string();
    const std::size_t flags = name.find(":2,");
    EXPECT_EQ(flags == std::string::npos ? std::string::npos : name.find('S', flags), std::string::npos) << name;
  }

  // A second check reads only what came since.
  server_->Deliver(Fixture("postfix-delayed.eml"));
  test::RecordingSink later = SinkThatSentToAll();
  // A new MailboxState over the same file: the marks from the first run survive in the file, not
  // in memory.
  const CheckOutcome second = MailboxCheck(account, MailboxState(state.Path()), later).Run();
  ASSERT_TRUE(second.complete) << second.error;
  EXPECT_EQ(second.Text(), "新增硬退信 0，退订 0，软退信 1，无法识别 0");
}

TEST_F(DovecotCheck, StartTlsPortWorks) {
  StateFolder state;
  test::RecordingSink sink = SinkThatSentToAll();
  // STARTTLS on the plain port, with a fresh state file, so the whole INBOX is read. Its seeded
  // messages alone hold seven hard bounces.
  const CheckOutcome outcome = MailboxCheck(Account(ImapSecurity::kStartTls), MailboxState(state.Path()), sink).Run();
  ASSERT_TRUE(outcome.complete) << outcome.error;
  EXPECT_GE(outcome.tally.hardBounces, 7);
}

TEST_F(DovecotCheck, FailuresGiveClearWords) {
  const struct {
    const char* name;
    std::function<void(ImapAccount&)> change;
    const char* words;
  } cases[] = {
      {"untrusted certificate", [](ImapAccount& a) { a.caFile = kCerts + "/untrusted-ca.pem"; }, "证书无法验证"},
      {"TLS spoken to the STARTTLS port", [](ImapAccount& a) { a.port = server_->ImapPort(); }, "IMAP 服务器"},
      {"missing folder", [](ImapAccount& a) { a.folder = "NoSuchFolder"; }, "无法打开文件夹“NoSuchFolder”"},
      {"closed port", [](ImapAccount& a) { a.port = support::SilentServer::ClosedPort(); }, "无法连接 IMAP 服务器"},
      // Last: Dovecot makes the next logins from this address wait after a refused one.
      {"wrong password", [](ImapAccount& a) { a.password = "wrong"; }, "IMAP 登录失败"},
  };
  // Each case starts from a working account and changes one field. It checks that the check fails
  // and that the error contains the expected words.
  for (const auto& c : cases) {
    StateFolder state;
    test::RecordingSink sink = SinkThatSentToAll();
    ImapAccount account = Account(ImapSecurity::kTls);
    c.change(account);
    const CheckOutcome outcome = MailboxCheck(account, MailboxState(state.Path()), sink).Run();
    EXPECT_FALSE(outcome.complete) << c.name;
    EXPECT_NE(outcome.error.find(c.words), std::string::npos) << c.name << ": " << outcome.error;
  }
}

TEST(DroppedConnection, KeepsTheMarkAtTheLastMessageReadWhole) {
  // The script serves the one Postfix report and breaks the connection in the middle of a FETCH.
  support::PythonPeer server({std::string(BULKMAIL_TEST_SUPPORT_DIR) + "/imap_dropping_server.py",
                              kCerts + "/localhost.pem", kCerts + "/localhost.key",
                              std::string(MAILBOX_FIXTURES_DIR) + "/postfix-unknown-user.eml"});
  // A port of 0 or less means the script did not start.
  ASSERT_GT(server.Port(), 0);
  StateFolder state;
  test::RecordingSink sink = SinkThatSentToAll();
  ImapAccount account;
  account.host = "localhost";
  account.port = server.Port();
  account.login = "sender@example.org";
  account.password = "secret";
  account.caFile = kCerts + "/ca.pem";
  account.timeLimitSeconds = 20;
  const CheckOutcome outcome = MailboxCheck(account, MailboxState(state.Path()), sink).Run();
  EXPECT_FALSE(outcome.complete);
  EXPECT_NE(outcome.error.find("连接中断"), std::string::npos) << outcome.error;
  // Only the message received whole before the break is counted, and the state, read back from the
  // file, keeps the mark at it.
  EXPECT_EQ(outcome.tally.hardBounces, 1);  // the first message, read whole
  // These values come from the script's mailbox: the UID of the first message and its UIDVALIDITY.
  EXPECT_EQ(MailboxState(state.Path()).Read(account.Key(), "INBOX").lastUid, 1u);
  EXPECT_EQ(MailboxState(state.Path()).Read(account.Key(), "INBOX").uidValidity, 7u);
}

TEST(PlainServer, WithoutStartTlsNoLoginGoesOut) {
  support::PythonPeer server({std::string(BULKMAIL_TEST_SUPPORT_DIR) + "/imap_dropping_server.py",
                              kCerts + "/localhost.pem", kCerts + "/localhost.key",
                              std::string(MAILBOX_FIXTURES_DIR) + "/postfix-unknown-user.eml", "plain"});
  StateFolder state;
  test::RecordingSink sink;
  ImapAccount account;
  account.host = "localhost";
  account.port = server.Port();
  account.security = ImapSecurity::kStartTls;
  account.login = "sender@example.org";
  account.password = "secret";
  const CheckOutcome outcome = MailboxCheck(account, MailboxState(state.Path()), sink).Run();
  EXPECT_FALSE(outcome.complete);
  EXPECT_NE(outcome.error.find("不支持 STARTTLS"), std::string::npos) << outcome.error;
}

TEST(SilentServerCheck, TimeLimitAndCancelEndTheCheck) {
  support::SilentServer silent(support::SilentServer::Kind::AnsweringConnects);
  StateFolder state;
  test::RecordingSink sink;
  ImapAccount account;
  account.host = "127.0.0.1";
  account.port = silent.Port();
  account.login = "a";
  account.password = "b";
  // The server accepts connections and never answers, so only the one-second limit can end this
  // run.
  account.timeLimitSeconds = 1;
  const CheckOutcome timedOut = MailboxCheck(account, MailboxState(state.Path()), sink).Run();
  EXPECT_FALSE(timedOut.complete);
  EXPECT_NE(timedOut.error.find("超时"), std::string::npos) << timedOut.error;

  // The limit is raised so that the end of this run comes from Cancel, not from a timeout.
  account.timeLimitSeconds = 60;
  MailboxCheck check(account, MailboxState(state.Path()), sink);
  // The thread captures check by reference, so it has to be joined before check goes out of scope.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    check.Cancel();
  });
  const auto started = std::chrono::steady_clock::now();
  const CheckOutcome cancelled = check.Run();
  canceller.join();
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(cancelled.error, "已取消收取");
  // Not a timing check: only that it did not wait for the time limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// Folder names are written in IMAP's modified UTF-7 and quoted. A literal & becomes "&-", and
// quotes and backslashes are escaped.
TEST(ImapFolderArgument, WritesModifiedUtf7Quoted) {
  const struct {
    const char* name;
    const char* argument;
  } cases[] = {
      {"INBOX", "\"INBOX\""},
      {"退信", "\"&kABP4Q-\""},
      {"Bounces & 退订", "\"Bounces &- &kACLog-\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"😀", "\"&2D3eAA-\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ImapFolderArgument(c.name), c.argument) << c.name;
}

TEST(ImapPresetForSmtpHost, FindsTheProvidersImapServer) {
  // Host matching ignores case. An unknown host gives an empty result, which tests false.
  EXPECT_EQ(std::string(ImapPresetForSmtpHost("SMTP.QQ.COM")->host), "imap.qq.com");
  EXPECT_EQ(std::string(ImapPresetForSmtpHost("smtp.office365.com")->host), "outlook.office365.com");
  EXPECT_FALSE(ImapPresetForSmtpHost("mail.example.com"));
}

}  // namespace
}  // namespace mailbox
