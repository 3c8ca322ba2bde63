// The reader's verdicts over real Postfix reports (remade by
// make_bounce_fixtures.sh), hand-written notices in the forms other
// servers use, replies, and bytes that are not mail at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailbox/BounceReader.h"
#include "platform/FileReplacement.h"

namespace mailbox {
namespace {

std::string Fixture(const std::string& name) { return platform::ReadWholeFile(std::string(MAILBOX_FIXTURES_DIR) + "/" + name); }

std::string Describe(const Verdict& v) {
  std::string out;
  for (const BouncedAddress& b : v.bounced)
    out += b.address + (b.permanent ? " hard " : " soft ") + b.status + "; ";
  return out;
}

struct FileCase {
  const char* file;
  MessageKind kind;
  const char* bounced;  // Describe() of the expected addresses
};

class ReaderFiles : public testing::TestWithParam<FileCase> {};

TEST_P(ReaderFiles, GivesTheVerdictAndAddresses) {
  const FileCase& c = GetParam();
  const Verdict v = ReadMessage(Fixture(c.file));
  EXPECT_EQ(v.kind, c.kind) << v.why;
  EXPECT_EQ(Describe(v), c.bounced);
}

INSTANTIATE_TEST_SUITE_P(
    Mailbox, ReaderFiles,
    testing::Values(
        FileCase{"postfix-unknown-user.eml", MessageKind::kBounce, "nobody@example.org hard 5.1.1; "},
        FileCase{"postfix-two-unknown-users.eml", MessageKind::kBounce,
                 "first@example.org hard 5.1.1; second@example.org hard 5.1.1; "},
        // The warning also says "could not be delivered": the delay wins.
        FileCase{"postfix-delayed.eml", MessageKind::kBounce, "late@example.net soft 4.4.1; "},
        // Addresses and words in the returned copy below the mark do not count.
        FileCase{"exim-failed.eml", MessageKind::kBounce, "gone@example.com hard 5.1.1; "},
        FileCase{"exim-delayed.eml", MessageKind::kBounce, "full@example.com soft 4.2.2; "},
        FileCase{"qmail-failed.eml", MessageKind::kBounce, "nosuch@example.net hard 5.1.1; quota@example.net hard 5.2.2; "},
        FileCase{"cn-system-bounce.eml", MessageKind::kBounce, "wrong@163.example hard 550; "},
        FileCase{"unsubscribe-reply.eml", MessageKind::kUnsubscribe, ""},
        FileCase{"out-of-office.eml", MessageKind::kAutoReply, ""},
        FileCase{"malformed-mime.eml", MessageKind::kUnclear, ""}));

TEST(ReaderFiles, UnsubscribeReplyGivesTheTokenAndTheDecodedSender) {
  const Verdict v = ReadMessage(Fixture("unsubscribe-reply.eml"));
  EXPECT_EQ(v.tokens, std::vector<std::string>{"BMQ7K2XD9P"});
  EXPECT_EQ(v.from, "reader@example.com");
  EXPECT_EQ(v.subject, "回复: 退订 BMQ7K2XD9P");
}

struct TextCase {
  const char* name;
  const char* message;
  MessageKind kind;
  const char* bounced;
};

class ReaderTexts : public testing::TestWithParam<TextCase> {};

TEST_P(ReaderTexts, GivesTheVerdict) {
  const TextCase& c = GetParam();
  const Verdict v = ReadMessage(c.message);
  EXPECT_EQ(v.kind, c.kind) << v.why;
  EXPECT_EQ(Describe(v), c.bounced);
}

constexpr const char* kReportHead =
    "From: MAILER-DAEMON@mx.example\r\nSubject: Delivery Status Notification\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/report; report-type=delivery-status; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nSee below.\r\n--b\r\nContent-Type: message/delivery-status\r\n\r\n"
    "Reporting-MTA: dns; mx.example\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Mailbox, ReaderTexts,
    testing::Values(
        // A server that gave up after temporary failures: failed, yet soft.
        TextCase{"FailedWithTemporaryStatus",
                 "From: MAILER-DAEMON@mx.example\nSubject: x\nContent-Type: multipart/report; "
                 "report-type=delivery-status; boundary=b\n\n--b\nContent-Type: message/delivery-status\n\n"
                 "Reporting-MTA: dns; mx\n\nFinal-Recipient: rfc822; a@example.com\nAction: failed\nStatus: 4.4.7\n--b--\n",
                 MessageKind::kBounce, "a@example.com soft 4.4.7; "},
        // The address we sent to is the original one; the final is an alias.
        TextCase{"OriginalRecipientFirst",
                 "From: postmaster@mx.example\nSubject: x\nContent-Type: multipart/report; "
                 "report-type=delivery-status; boundary=b\n\n--b\nContent-Type: message/delivery-status\n"
                 "Content-Transfer-Encoding: base64\n\n"
                 "UmVwb3J0aW5nLU1UQTogZG5zOyBteAoKRmluYWwtUmVjaXBpZW50OiByZmM4MjI7IGJveEBpbnRlcm5h\n"
                 "bC5leGFtcGxlCk9yaWdpbmFsLVJlY2lwaWVudDogcmZjODIyOyA8U2FsZXNAZXhhbXBsZS5jb20+CkFj\n"
                 "dGlvbjogZmFpbGVkClN0YXR1czogNS4yLjEK\n--b--\n",
                 MessageKind::kBounce, "Sales@example.com hard 5.2.1; "},
        // A report of success is no bounce.
        TextCase{"DeliveredReport",
                 "From: MAILER-DAEMON@mx.example\nSubject: Delivered\nContent-Type: multipart/report; "
                 "report-type=delivery-status; boundary=b\n\n--b\nContent-Type: message/delivery-status\n\n"
                 "Reporting-MTA: dns; mx\n\nFinal-Recipient: rfc822; a@example.com\nAction: delivered\nStatus: 2.0.0\n--b--\n",
                 MessageKind::kAutoReply, ""},
        // From the mail system but nothing recognisable: a person decides.
        TextCase{"UnknownNotice", "From: MAILER-DAEMON@mx.example\nSubject: hello\n\nSomething happened.\n",
                 MessageKind::kUnclear, ""},
        // An address without a code, in a notice that says neither failure nor delay.
        TextCase{"NoticeWithoutDecision",
                 "From: MAILER-DAEMON@mx.example\nSubject: note\n\n<a@example.com>: see the log\n",
                 MessageKind::kUnclear, ""},
        TextCase{"XAutoreplyHeader", "From: a@example.com\nX-Autoreply: yes\nSubject: BMABCDEF12\n\nAway\n",
                 MessageKind::kAutoReply, ""},
        TextCase{"OutOfOfficeSubject", "From: a@example.com\nSubject: Out of Office: spring sale\n\nAway\n",
                 MessageKind::kAutoReply, ""},
        TextCase{"ForwardedUnsubscribe", "From: a@example.com\nSubject: =?UTF-8?B?6L2s5Y+R77yaRndkOiBCTTlaWlo3Nzc=?=\n\n\n",
                 MessageKind::kUnsubscribe, ""},
        TextCase{"OrdinaryMail", "From: a@example.com\nSubject: BMW prices\n\nHow much?\n", MessageKind::kUnclear, ""},
        // Headers that say nothing of a report: the report inside decides.
        TextCase{"ReportFromAnOrdinarySender",
                 "From: relay@example.com\nSubject: note\nContent-Type: multipart/report; "
                 "report-type=delivery-status; boundary=b\n\n--b\nContent-Type: message/delivery-status\n\n"
                 "Reporting-MTA: dns; mx\n\nFinal-Recipient: rfc822; a@example.com\nAction: failed\nStatus: 5.1.1\n--b--\n",
                 MessageKind::kBounce, "a@example.com hard 5.1.1; "},
        TextCase{"NotMailAtAll", "\x01\x02\xff\xfe", MessageKind::kUnclear, ""},
        TextCase{"Empty", "", MessageKind::kUnclear, ""}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(TokensInSubject, FindsStandaloneTokensOnly) {
  const struct {
    const char* subject;
    std::vector<std::string> tokens;
  } cases[] = {
      {"BMA1B2C3", {"BMA1B2C3"}},
      {"Re: 回复: 退订 BMA1B2C3", {"BMA1B2C3"}},
      {"转发：BMA1B2C3 和 BMZZ9999", {"BMA1B2C3", "BMZZ9999"}},
      {"RE:BMA1B2C3", {"BMA1B2C3"}},
      {"BMW", {}},                    // too short to be a token
      {"xBMA1B2C3", {}},              // inside a word
      {"BMA1B2C3x", {}},              // lower case ends no token
      {"bma1b2c3", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TokensInSubject(c.subject), c.tokens) << c.subject;
}

// Ordinary mail is told apart by its headers alone, which read as a whole
// parse reads them: folded, encoded, raw GBK, names in any case.
TEST(ReadMessage, HeadersOfOrdinaryMailReadAsAWholeParseWould) {
  const struct {
    const char* message;
    MessageKind kind;
    const char* from;
    const char* subject;
  } cases[] = {
      {"From: a@example.com\r\nSubject: =?UTF-8?B?5pil5a2j?=\r\n =?UTF-8?B?5paw5ZOB?=\r\n\r\nbody\r\n",
       MessageKind::kUnclear, "a@example.com", "春季新品"},
      {"from: =?GBK?B?tsHV3w==?= <Reader@Example.com>\nSUBJECT: \xcd\xcb\xb6\xa9 BMABCDEF12\n\n",
       MessageKind::kUnsubscribe, "Reader@Example.com", "退订 BMABCDEF12"},
      {"From: \"Li, Si\" <li@example.com>, other@example.com\nSubject: a long\n\tsubject\nx-autoreply: yes\n\n",
       MessageKind::kAutoReply, "li@example.com", "a long\tsubject"},
      {"Subject: no sender\nAuto-Submitted: no\n\nhello\n", MessageKind::kUnclear, "", "no sender"},
  };
  for (const auto& c : cases) {
    const Verdict v = ReadMessage(c.message);
    EXPECT_EQ(v.kind, c.kind) << c.message;
    EXPECT_EQ(v.from, c.from) << c.message;
    EXPECT_EQ(v.subject, c.subject) << c.message;
    // The words of a report in the body make GMime parse it whole.
    const Verdict whole = ReadMessage(std::string(c.message) + "no delivery-status here\n");
    EXPECT_EQ(whole.kind, v.kind) << c.message;
    EXPECT_EQ(whole.from, v.from) << c.message;
    EXPECT_EQ(whole.subject, v.subject) << c.message;
  }
}

TEST(ReadMessage, HugeMessageIsReadWithoutTrouble) {
  std::string message = "From: a@example.com\nSubject: photos\nContent-Type: text/plain\n\n";
  message.append(4 * 1024 * 1024, 'x');
  EXPECT_EQ(ReadMessage(message).kind, MessageKind::kUnclear);
}

}  // namespace
}  // namespace mailbox
