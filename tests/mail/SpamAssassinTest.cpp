// What a receiving server's spam filter makes of a message: Debian's
// SpamAssassin with its local rules only, through the helper that other
// tests use to check the campaign's messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "SpamAssassinRules.h"
#include "mail/LineSink.h"
#include "mail/MessageWriter.h"

namespace {

using mailtest::Gbk;

// Every line, the last included, gets CRLF, so UsualMessage ends with "--b1--\r\n"; an empty list
// gives an empty string.
std::string CrLfJoined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// An HTML message as the writer writes it for a message without parts: a
// content type without MIME-Version, no Message-ID, raw GBK bytes.
std::string WrittenHtmlMessage() {
  platform::FixedClock clock{{2026, 12, 15, 2, 11, 22, 33}, 480};
  // The fixed clock and the Chinese system settings last only while this function runs, so the
  // message has to be written before it returns.
  platform::ScopedSystem system{platform::ScopedSystem::SimplifiedChinese(), &clock};
  mail::TMessage message;
  message.From().SetName(Gbk(u8"张伟"));
  message.From().SetAddress("zhang@example.com");
  message.Recipients().SetAddressListText("li@example.org");
  message.SetSubject(Gbk(u8"新品上市"));
  message.SetContentType("text/html");
  message.SetCharSet("gb2312");
  message.SetBodyText("<html><body><p>" + Gbk(u8"尊敬的客户，您好！") + "</p></body></html>");
  mail::StringSink sink;
  // The test scores the writer's output as it is. Take() hands over the sink's text instead of
  // copying it out.
  mail::WriteMessage(sink, message, false);
  return sink.Take();
}

// The same content written the usual way: MIME-Version, Message-ID, a
// plain-text alternative, UTF-8 in base64.
std::string UsualMessage() {
  return CrLfJoined({
      "From: =?UTF-8?B?5byg5Lyf?= <zhang@example.com>",
      "To: <li@example.org>",
      "Subject: =?UTF-8?B?5paw5ZOB5LiK5biC?=",
      "Date: Tue, 15 Dec 2026 11:22:33 +0800",
      "Message-ID: <20261215112233.4f2a9c@example.com>",
      "MIME-Version: 1.0",
      "Content-Type: multipart/alternative; boundary=\"b1\"",
      "",
      "--b1",
      "Content-Type: text/plain; charset=UTF-8",
      "Content-Transfer-Encoding: base64",
      "",
      "5bCK5pWs55qE5a6i5oi377yM5oKo5aW977yB",
      "--b1",
      "Content-Type: text/html; charset=UTF-8",
      "Content-Transfer-Encoding: base64",
      "",
      "PGh0bWw+PGJvZHk+PHA+5bCK5pWs55qE5a6i5oi377yM5oKo5aW977yBPC9wPjwvYm9keT48L2h0bWw+",
      "--b1--",
  });
}

// A message maker and two rule lists: every rule in fired must appear in SpamAssassin's verdict,
// and no rule in notFired may. The message is built only when the test calls it.
struct SpamCase {
  const char* name;
  std::function<std::string()> message;
  std::vector<std::string> fired;
  std::vector<std::string> notFired;
};

// gtest prints a parameter with this overload, so a failure names the case instead of dumping the
// struct's bytes.
void PrintTo(const SpamCase& spamCase, std::ostream* out) { *out << spamCase.name; }

class SpamAssassinTest : public testing::TestWithParam<SpamCase> {};

TEST_P(SpamAssassinTest, ListsTheRulesThatFire) {
  // The process id and case name make the file name unique, so runs of this suite in parallel
  // processes do not overwrite each other's file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("bulkmail-spam-" + std::to_string(getpid()) + "-" + GetParam().name + ".eml");
  // Binary mode keeps the CRLF line ends as written. The temporary stream is flushed and closed at
  // the end of this statement, before the helper reads the file.
  std::ofstream(file, std::ios::binary) << GetParam().message();
  const support::SpamVerdict verdict = support::ScoreWithSpamAssassin(file.string());
  // The file is removed before any assertion, so a failing ASSERT further down does not leave it
  // behind.
  std::filesystem::remove(file);

  // If scoring did not happen, the rule checks below would mean nothing, so the test stops here.
  ASSERT_TRUE(verdict.ran) << "SpamAssassin did not score the message";
  for (const std::string& rule : GetParam().fired) EXPECT_TRUE(verdict.Fired(rule)) << rule << " in " << verdict.Listing();
  for (const std::string& rule : GetParam().notFired) {
    EXPECT_FALSE(verdict.Fired(rule)) << rule << " in " << verdict.Listing();
  }
  // The listed points should add up to the total score. The allowed gap grows with the number of
  // rules: three rules allow 0.05 + 3 × 0.05 = 0.20.
  double sum = 0;
  for (const auto& [rule, points] : verdict.rules) sum += points;
  EXPECT_NEAR(verdict.score, sum, 0.05 + 0.05 * static_cast<double>(verdict.rules.size())) << verdict.Listing();
}

// The rules that the partless HTML message is expected to fire, and that the usual multipart
// message must not.
const std::vector<std::string> kFormatRules = {"MISSING_MID", "MIME_HEADER_CTYPE_ONLY", "MIME_HTML_ONLY"};

// The name function turns each case's name into the test name, so the names must stay letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Messages, SpamAssassinTest,
                         testing::Values(SpamCase{"HtmlWithoutMimeOrMessageId", WrittenHtmlMessage, kFormatRules, {}},
                                         SpamCase{"UsualAlternativeWithMessageId", UsualMessage, {}, kFormatRules}),
                         [](const testing::TestParamInfo<SpamCase>& info) { return std::string(info.param.name); });

}  // namespace
