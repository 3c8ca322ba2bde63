/*
 * Tests WriteMessage and ComposeHeaders by writing a TMessage into a StringSink and comparing the
 * wire lines, cut at CR LF by WireLines, with exact expected lists. Every fixture derives from
 * WriterTest, which stops a Simplified Chinese system's clock at kNow so each Date line is known
 * in advance, and sets the message up as a newly created one. UsualCaseTest adds the campaign's
 * sender, subject, recipient, read receipt and a GBK HTML body, and its Variants test resets those
 * fields on the one shared message before each change. The other tests cover header order and
 * content, dot stuffing, body encodings and the NoEncode path.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "mail/MessageWriter.h"
#include "mail/MimeBoundary.h"
#include "mail/ShiftJis.h"
#include "platform/System.h"

namespace {

using mail::TMessage;
using mail::TMessageEncoding;
using mail::TMessagePriority;
using mailtest::Concat;
using mailtest::Gbk;
using mailtest::kDateLine;
using mailtest::kNow;
using mailtest::Lines;
using mailtest::WireLines;
using platform::LocalDateTime;

// WireLines fails the test on a bare CR or LF or on a text not ending in CR LF, so every
// comparison made through this helper also checks the line ends.
Lines Write(TMessage& message, bool headersOnly = false) {
  mail::StringSink sink;
  mail::WriteMessage(sink, message, headersOnly);
  return WireLines(sink.Text());
}

// Records what reaches the sink besides the bytes.
class RecordingSink : public mail::StringSink {
 public:
  // Each mark records how many bytes the sink held at that moment, so "begin@0" means the block
  // opened before any byte and "end@N" shows where the block closed.
  void BeginBlock() override { events.push_back("begin@" + std::to_string(Text().size())); }
  void EndBlock() override { events.push_back("end@" + std::to_string(Text().size())); }
  // Status texts are stored in the same list as the block marks, so their order relative to the
  // header block can be checked.
  void ReportStatus(std::string_view status) override { events.emplace_back(status); }
  std::vector<std::string> events;
};

// A Simplified Chinese system on China's time zone, and the main window's
// message as it is created.
class WriterTest : public ::testing::Test {
 protected:
  // meDefault with "UUE" is the state the tests expect the first composition to resolve, to
  // mePlainText here. The added sender entry starts empty, and with no address no From line is
  // written, as the bare WriterTest expectations show.
  WriterTest() {
    message.SetAttachmentEncoding("UUE");
    message.SetEncoding(TMessageEncoding::meDefault);
    message.SetConvertPreamble(true);
    message.FromList().Add();
  }

  // Declared before message, so the stopped system exists before the message is built and, members
  // being destroyed in reverse order, is still there when it is destroyed.
  mailtest::ChineseSystemAtNow chinese;
  TMessage message;
};

// ---- the message as the campaign sends it

class UsualCaseTest : public WriterTest {
 protected:
  // The receipt line is an extra header holding raw GBK bytes; UsualHeaders expects it written as
  // given, last, with no encoded word.
  UsualCaseTest() {
    message.From().SetName(name);
    message.From().SetAddress("zhang@example.com");
    message.SetContentType("text/html");
    message.SetCharSet("gb2312");
    message.SetSubject(Gbk(u8"季度报告：新产品发布"));
    message.SetBodyText(body);
    message.Recipients().SetAddressListText("li@example.org");
    message.ExtraHeaders().Add("Disposition-Notification-To: \"" + name + "\" <reply@example.com>");
  }

  // Expected order: From, Subject, To, Content-Type, Date, then the extra headers. No charset
  // parameter or MIME-Version appears because the message resolves to plain text. The Date line
  // sits at index 4, which TwoSendsASecondApartDifferOnlyInTheDate relies on.
  Lines UsualHeaders() const {
    return {"From: =?GB2312?B?1cXOsA==?= <zhang@example.com>",
            "Subject: =?GB2312?B?vL62yLGouOajutDCsvrGt7eisrw=?=",
            "To: li@example.org",
            "Content-Type: text/html",
            kDateLine,
            "Disposition-Notification-To: \"" + name + "\" <reply@example.com>"};
  }
  // The first empty line separates the header from the body. A line starting with a full stop
  // gains one more: "." becomes "..", ".." becomes "..." and ".hidden" becomes "..hidden", while
  // "end." is unchanged. The final empty line is also expected.
  Lines WrittenBody() const {
    return {"", "<html><body>", "<p>" + Gbk(u8"尊敬的客户：") + "</p>", "..", "...", "..hidden", "end.", "</body></html>",
            ""};
  }

  const std::string name = Gbk(u8"张伟");
  // One string with CR LF separators; the expected lines show the writer splitting it and stuffing
  // each line.
  const std::string body = "<html><body>\r\n<p>" + Gbk(u8"尊敬的客户：") + "</p>\r\n.\r\n..\r\n.hidden\r\nend.\r\n</body></html>\r\n";
};

// Writing also changes the message: meDefault is resolved to mePlainText while the attachment
// encoding stays "UUE".
TEST_F(UsualCaseTest, WritesTheExactLinesInOrder) {
  EXPECT_EQ(Write(message), Concat({UsualHeaders(), WrittenBody()}));
  EXPECT_EQ(message.Encoding(), TMessageEncoding::mePlainText);
  EXPECT_EQ(message.AttachmentEncoding(), "UUE");
}

TEST_F(UsualCaseTest, Variants) {
  struct Variant {
    const char* name;
    std::function<void(TMessage&)> change;
    std::function<void(Lines&)> expect;  // applied to the usual header lines
  };
  const std::string subject23 = Gbk(u8"关于二零二五年第一季度销售业绩与市场总结报告书");
  // Each variant pairs one change to the message with the matching edit to UsualHeaders; the body
  // lines are expected unchanged.
  const Variant variants[] = {
      {"ASCII sender name is quoted", [](TMessage& m) { m.From().SetName("Zhang Wei"); },
       [](Lines& h) { h[0] = "From: \"Zhang Wei\" <zhang@example.com>"; }},
      {"empty sender name shows the address twice", [](TMessage& m) { m.From().SetName(""); },
       [](Lines& h) { h[0] = "From: \"zhang@example.com\" <zhang@example.com>"; }},
      {"no sender at all: no From line",
       [](TMessage& m) {
         m.From().SetName("");
         m.From().SetAddress("");
       },
       [](Lines& h) { h.erase(h.begin()); }},
      {"21 characters: one encoded word on one line",
       [](TMessage& m) { m.SetSubject(Gbk(u8"关于二零二五年第一季度销售业绩的总结报告书")); },
       [](Lines& h) { h[1] = "Subject: =?GB2312?B?udjT2rb+weO2/s7lxOq12tK7vL62yM/6ytvStbyotcTX3L3hsai45srp?="; }},
      {"22 characters: the word moves to a continuation line",
       [](TMessage& m) { m.SetSubject(Gbk(u8"关于二零二五年第一季度销售业绩的总结报告书面")); },
       [](Lines& h) {
         // A subject too long for one line leaves "Subject:" alone and moves the encoded word to a
         // continuation line starting with a space.
         h[1] = "Subject:";
         h.insert(h.begin() + 2, " =?GB2312?B?udjT2rb+weO2/s7lxOq12tK7vL62yM/6ytvStbyotcTX3L3hsai45srpw+Y=?=");
       }},
      {"23 characters: two encoded words, no character divided",
       [&](TMessage& m) { m.SetSubject(subject23); },
       [](Lines& h) {
         h[1] = "Subject:";
         // The 23-character subject is split into two encoded words. Per the case name, neither
         // word cuts a two-byte character.
         h.insert(h.begin() + 2, {" =?GB2312?B?udjT2rb+weO2/s7lxOq12tK7vL62yM/6ytvStbyo0+vK0LOh19y94bGouOY=?=",
                                  " =?GB2312?B?yuk=?="});
       }},
      {"empty subject: no Subject line", [](TMessage& m) { m.SetSubject(""); },
       [](Lines& h) { h.erase(h.begin() + 1); }},
      {"empty content type: no Content-Type line", [](TMessage& m) { m.SetContentType(""); },
       [](Lines& h) { h.erase(h.begin() + 3); }},
      {"no read receipt: no last line", [](TMessage& m) { m.ExtraHeaders().Clear(); },
       [](Lines& h) { h.pop_back(); }},
      {"recipient with a Chinese display name",
       [](TMessage& m) { m.Recipients().SetAddressListText(Gbk(u8"李娜") + " <li@example.org>"); },
       [](Lines& h) { h[2] = "To: =?GB2312?B?wO7EyA==?= <li@example.org>"; }},
      {"recipient with an ASCII display name",
       [](TMessage& m) { m.Recipients().SetAddressListText("Li Na <li@example.org>"); },
       [](Lines& h) { h[2] = "To: \"Li Na\" <li@example.org>"; }},
  };
  // All variants write the same message, so the usual fields are set again first; otherwise an
  // earlier change, such as the cleared sender, would carry over.
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    TMessage& m = message;
    // SetFrom replaces the whole sender, since the "no sender at all" variant clears both its name
    // and its address.
    m.SetFrom(mail::TEMailAddressItem("zhang@example.com", name));
    m.SetSubject(Gbk(u8"季度报告：新产品发布"));
    m.SetContentType("text/html");
    m.Recipients().SetAddressListText("li@example.org");
    m.ExtraHeaders().Clear();
    m.ExtraHeaders().Add("Disposition-Notification-To: \"" + name + "\" <reply@example.com>");
    v.change(m);
    Lines headers = UsualHeaders();
    v.expect(headers);
    EXPECT_EQ(Write(m), Concat({headers, WrittenBody()}));
  }
}

// Writing is expected to store the address as the sender's name when the name is empty.
TEST_F(UsualCaseTest, EmptySenderNameBecomesTheAddress) {
  message.From().SetName("");
  Write(message);
  EXPECT_EQ(message.From().Name(), "zhang@example.com");
}

// headerBytes adds 2 bytes of CR LF to each usual header line, so the block is expected to close
// exactly at the end of the header, before the blank separator. "Encoding text" is expected after
// the block ends.
TEST_F(UsualCaseTest, HeaderIsOneBlockAndTextIsAnnounced) {
  RecordingSink sink;
  mail::WriteMessage(sink, message, false);
  std::size_t headerBytes = 0;
  for (const std::string& line : UsualHeaders()) headerBytes += line.size() + 2;
  EXPECT_EQ(sink.events, (Lines{"begin@0", "end@" + std::to_string(headerBytes), "Encoding text"}));
}

// With headersOnly the output stops after the last header: no blank separator line and no body.
TEST_F(UsualCaseTest, HeadersOnlyStopsAfterTheHeader) {
  EXPECT_EQ(Write(message, true), UsualHeaders());
}

// The clock moves one second. Only the Date line at index 4 may differ, so the test checks it,
// copies the first one over it and then compares the whole lists.
TEST_F(UsualCaseTest, TwoSendsASecondApartDifferOnlyInTheDate) {
  const Lines first = Write(message);
  chinese.clock.Set({2025, 3, 14, 5, 9, 26, 54});
  Lines second = Write(message);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(second[4], "Date: Fri, 14 Mar 2025 09:26:54 +0800");
  second[4] = first[4];
  EXPECT_EQ(first, second);
}

// The clock's offset lookup throws. WriteMessage must turn this into EMailException with that
// exact text and leave the sink empty, so the offset has to be read before any byte is written.
// brokenSystem is in force for the rest of the test.
TEST_F(UsualCaseTest, UnreadableTimeZoneFailsBeforeAnythingIsWritten) {
  class BrokenZone : public platform::LocalClock {
   public:
    LocalDateTime Now() const override { return kNow; }
    int UtcOffsetMinutes() const override { throw platform::TimeZoneError("none"); }
  } broken;
  platform::ScopedSystem brokenSystem(platform::ScopedSystem::SimplifiedChinese(), &broken);
  mail::StringSink sink;
  try {
    mail::WriteMessage(sink, message, false);
    ADD_FAILURE() << "no exception";
  } catch (const mail::EMailException& e) {
    EXPECT_STREQ(e.what(), "Failed attempting to retrieve time zone information.");
  }
  EXPECT_EQ(sink.Text(), "");
}

// ---- header composition

TEST_F(WriterTest, EveryHeaderInItsPlace) {
  // Every header field is filled. Bcc is set as well, but the expected lines contain no Bcc line.
  message.From().SetAddress("a@example.com");
  message.SetSubject("Hello");
  message.Recipients().SetAddressListText("t@example.com");
  message.CCList().SetAddressListText("c1@example.com, c2@example.com");
  message.BccList().SetAddressListText("hidden@example.com");
  // Items with a space, a quote or a comma are expected in quotes, with inner quotes doubled, for
  // example say "hi" becomes "say ""hi""".
  message.NewsGroups() = {"comp.mail", "with blank", "say \"hi\"", "a,b"};
  message.SetContentTransferEncoding("8bit");
  message.SetContentType("text/plain");
  message.Sender().SetText("Sender Name <s@example.com>");
  message.ReplyTo().SetAddressListText("r@example.com");
  message.SetOrganization(Gbk(u8"公司") + " Ltd");
  message.ReceiptRecipient().SetAddress("n@example.com");
  message.SetReferences("<x@y> <z@w>");
  message.SetPriority(TMessagePriority::mpHighest);
  message.ExtraHeaders().Add("X-Extra: 1");
  message.SetInReplyTo("orig@example.com");
  message.Body() = {"hi"};
  // Organization's GBK part becomes an encoded word while " Ltd" stays plain. Date follows
  // References, X-Priority follows Date, extra headers come next, and In-Reply-To gains angle
  // brackets.
  EXPECT_EQ(Write(message), (Lines{"From: \"a@example.com\" <a@example.com>",
                                   "Subject: Hello",
                                   "To: t@example.com",
                                   "Cc: c1@example.com, c2@example.com",
                                   "Newsgroups: comp.mail,\"with blank\",\"say \"\"hi\"\"\",\"a,b\"",
                                   "Content-Transfer-Encoding: 8bit",
                                   "Content-Type: text/plain",
                                   "Sender: Sender Name <s@example.com>",
                                   "Reply-To: r@example.com",
                                   "Organization: =?GB2312?B?uavLvg==?= Ltd",
                                   "Disposition-Notification-To: n@example.com",
                                   "References: <x@y> <z@w>",
                                   kDateLine,
                                   "X-Priority: 1",
                                   "X-Extra: 1",
                                   "In-Reply-To: <orig@example.com>",
                                   "",
                                   "hi",
                                   ""}));
}

// An empty list gives no line and a single empty item gives "". An empty item between others
// leaves nothing between the commas, and a tab forces quotes.
TEST_F(WriterTest, NewsgroupsCommaText) {
  const struct {
    Lines groups;
    const char* line;  // "" when absent
  } cases[] = {
      {{}, ""},
      {{""}, "Newsgroups: \"\""},
      {{"a", "", "b"}, "Newsgroups: a,,b"},
      {{"tab\there"}, "Newsgroups: \"tab\there\""},
  };
  for (const auto& c : cases) {
    message.NewsGroups() = c.groups;
    // ComposeHeaders builds LastGeneratedHeaders without writing. IndexOfHeader is negative when
    // the header is absent, which is mapped to "".
    message.ComposeHeaders();
    const int index = message.LastGeneratedHeaders().IndexOfHeader("Newsgroups");
    EXPECT_EQ(index < 0 ? std::string() : message.LastGeneratedHeaders().Line(index), c.line);
  }
}

// The four non-normal priorities map to 1, 2, 4 and 5. The bare WriterTest message has no other
// fields, so only Date and the priority line remain.
TEST_F(WriterTest, PriorityLineFollowsTheDate) {
  const struct {
    TMessagePriority priority;
    const char* line;
  } cases[] = {
      {TMessagePriority::mpHighest, "X-Priority: 1"}, {TMessagePriority::mpHigh, "X-Priority: 2"},
      {TMessagePriority::mpLow, "X-Priority: 4"},     {TMessagePriority::mpLowest, "X-Priority: 5"},
  };
  for (const auto& c : cases) {
    message.SetPriority(c.priority);
    EXPECT_EQ(Write(message, true), (Lines{kDateLine, c.line}));
  }
  // mpNormal writes no X-Priority line at all.
  message.SetPriority(TMessagePriority::mpNormal);
  EXPECT_EQ(Write(message, true), Lines{kDateLine});
}

// An inherited X-Priority line is removed at normal priority, while other raw headers stay and
// come before the generated Date.
TEST_F(WriterTest, NormalPriorityDeletesOnlyAnInheritedPriorityLine) {
  message.RawHeaders().Add("X-Priority: 1");
  message.RawHeaders().Add("X-Kept: yes");
  EXPECT_EQ(Write(message, true), (Lines{"X-Kept: yes", kDateLine}));
}

// A generated Subject replaces the inherited one at its position, after Received, not at the
// Subject's usual place.
TEST_F(WriterTest, InheritedHeadersKeepTheirPlace) {
  message.RawHeaders().Add("Received: from x");
  message.RawHeaders().Add("Subject: old");
  message.SetSubject("new");
  EXPECT_EQ(Write(message, true), (Lines{"Received: from x", "Subject: new", kDateLine}));
}

// With no In-Reply-To set, the Message-ID from the extra headers supplies it. After SetInReplyTo,
// the explicit value wins; both appear in angle brackets.
TEST_F(WriterTest, MessageIdInExtraHeadersGivesInReplyTo) {
  message.ExtraHeaders().Add("Message-ID: <abc@host>");
  EXPECT_EQ(Write(message, true), (Lines{kDateLine, "Message-ID: <abc@host>", "In-Reply-To: <abc@host>"}));
  message.SetInReplyTo("own@host");
  EXPECT_EQ(Write(message, true), (Lines{kDateLine, "Message-ID: <abc@host>", "In-Reply-To: <own@host>"}));
}

// Extra headers are written as given: the line of over 100 bytes is not folded, the GBK text is
// not encoded, and a second Date is not dropped.
TEST_F(WriterTest, ExtraHeaderLinesGoOutUnchanged) {
  const std::string longLine = "X-Long: " + std::string(40, 'a') + " " + std::string(60, 'b');
  const std::string chinese = "X-Name: " + Gbk(u8"中文名称");
  message.ExtraHeaders().Add(longLine);
  message.ExtraHeaders().Add(chinese);
  message.ExtraHeaders().Add("Date: duplicate");
  EXPECT_EQ(Write(message, true), (Lines{kDateLine, longLine, chinese, "Date: duplicate"}));
}

// A set date is written with the offset the clock gives now: 480 minutes appear as +0800.
TEST_F(WriterTest, FixedDateGetsTheOffsetInForceNow) {
  message.SetDate({2024, 12, 25, 3, 8, 0, 0});
  EXPECT_EQ(Write(message, true), Lines{"Date: Wed, 25 Dec 2024 08:00:00 +0800"});
}

// The first composition fixes the encoding; a part added afterwards does not change it.
TEST_F(WriterTest, EncodingIsResolvedOnceByTheFirstComposition) {
  message.ComposeHeaders();
  EXPECT_EQ(message.Encoding(), TMessageEncoding::mePlainText);
  EXPECT_EQ(message.AttachmentEncoding(), "UUE");
  message.Parts().Add<mail::TText>();
  message.ComposeHeaders();
  EXPECT_EQ(message.Encoding(), TMessageEncoding::mePlainText) << "stays resolved";

  // A new message holding an attachment part resolves to meMIME, and its attachment encoding is
  // replaced by "MIME".
  TMessage withPart;
  withPart.Parts().Add<mail::TAttachment>();
  withPart.SetAttachmentEncoding("XXE");
  withPart.ComposeHeaders();
  EXPECT_EQ(withPart.Encoding(), TMessageEncoding::meMIME);
  EXPECT_EQ(withPart.AttachmentEncoding(), "MIME");
  // Resets TMIMEBoundaryStrings, as the MIME fixture also does before and after each test.
  mail::TMIMEBoundaryStrings::Reset();
}

// A plain text message gets the bare content type. Under meMIME the charset moves to a tab-started
// continuation line and MIME-Version is added.
TEST_F(WriterTest, CharsetOnlyInMimeMessages) {
  message.SetContentType("text/html");
  message.SetCharSet("gb2312");
  EXPECT_EQ(Write(message, true), (Lines{"Content-Type: text/html", kDateLine}));

  message.SetEncoding(TMessageEncoding::meMIME);
  EXPECT_EQ(Write(message, true),
            (Lines{"Content-Type: text/html;", "\tcharset=\"gb2312\"", "MIME-Version: 1.0", kDateLine}));
}

// 8bit passes the GBK bytes through unchanged, and dot stuffing still applies, so ".x" becomes
// "..x".
TEST_F(WriterTest, EightBitBodyIsWrittenUnchanged) {
  message.SetContentTransferEncoding("8bit");
  message.SetContentType("text/plain");
  message.Body() = {Gbk(u8"你好"), ".x"};
  EXPECT_EQ(Write(message), (Lines{"Content-Transfer-Encoding: 8bit", "Content-Type: text/plain", kDateLine, "",
                                   Gbk(u8"你好"), "..x", ""}));
}

// 84 bytes of input give 112 base64 characters, expected as 76 on lines[3] and 36 on lines[4]. The
// five lines end there, with no empty line after the body.
TEST_F(WriterTest, WholeBodyBase64HasNoTrailingEmptyLine) {
  message.SetContentTransferEncoding("BASE64");
  message.Body() = {std::string(40, 'a'), std::string(40, 'b')};  // 84 bytes with line ends
  const Lines lines = Write(message);
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_EQ(lines[0], "Content-Transfer-Encoding: BASE64");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYQ0KYmJiYmJiYmJiYmJiYmJi");
  EXPECT_EQ(lines[4], "YmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYg0K");
}

// In quoted-printable a leading full stop is written as =2E instead of being doubled, and a
// trailing space becomes =20. The 74-byte line is expected to break softly after the 70 'a's with
// "=", and the rest starts with =2E.
TEST_F(WriterTest, WholeBodyQuotedPrintableEncodesEachLine) {
  message.SetContentTransferEncoding("quoted-printable");
  message.Body() = {".start", "tail ", Gbk(u8"中"), std::string(70, 'a') + ".end"};
  EXPECT_EQ(Write(message), (Lines{"Content-Transfer-Encoding: quoted-printable", kDateLine, "", "=2Estart",
                                   "tail=20", "=D6=D0", std::string(70, 'a') + "=", "=2Eend"}));
}

// Only a leading full stop is doubled. A full stop at the end or after a space is left alone, and
// an empty line stays empty.
TEST_F(WriterTest, DotStuffingOfBodyLines) {
  const struct {
    const char* line;
    const char* written;
  } cases[] = {{".", ".."}, {"..", "..."}, {".text", "..text"}, {"text.", "text."}, {"", ""}, {" .", " ."}};
  for (const auto& c : cases) {
    message.Body() = {c.line};
    EXPECT_EQ(Write(message), (Lines{kDateLine, "", c.written, ""})) << c.line;
  }
}

// An empty body still gives the separator line and one more empty line.
TEST_F(WriterTest, EmptyBodyIsTwoEmptyLines) {
  EXPECT_EQ(Write(message), (Lines{kDateLine, "", ""}));
}

// A Japanese system using the fixture's clock is put in place. Body lines are converted from
// Shift_JIS to ISO-2022-JP, and stuffing is applied to the converted line, so the doubled full
// stop comes before the escape sequence.
TEST_F(WriterTest, JapaneseSystemConvertsAndStuffsBodyLines) {
  platform::ScopedSystem japanese({platform::LocaleId::kJapanese, 1}, &chinese.clock);
  const std::string nihon = "\x93\xfa\x96\x7b";  // Shift_JIS
  message.Body() = {"." + nihon, nihon};
  const Lines lines = Write(message);
  ASSERT_EQ(lines.size(), 5U);
  EXPECT_EQ(lines[2], ".." + mail::ShiftJisToIso2022Jp(nihon));
  EXPECT_EQ(lines[3], mail::ShiftJisToIso2022Jp(nihon));
  EXPECT_EQ(lines[3], "\x1b$BF|K\\\x1b(B");
}

// With NoEncode the set subject is ignored. The raw headers, continuation included, go out as they
// are, with no Date and nothing recorded in LastGeneratedHeaders. A full write ends at the last
// body line, while headersOnly ends with the blank separator.
TEST_F(WriterTest, NoEncodeSendsRawHeadersAndStuffedBody) {
  message.SetNoEncode(true);
  message.SetSubject("ignored");
  message.RawHeaders().Add("Subject: raw");
  message.RawHeaders().Add(" continued");
  message.Body() = {".", "x"};
  EXPECT_EQ(Write(message), (Lines{"Subject: raw", " continued", "", "..", "x"}));
  EXPECT_EQ(message.LastGeneratedHeaders().Count(), 0);
  EXPECT_EQ(Write(message, true), (Lines{"Subject: raw", " continued", ""}));
}

// ---- no line reaches the wire with a bare leading full stop

TEST_F(WriterTest, EveryLineIsStuffedWhateverItsSource) {
  const struct {
    const char* name;
    std::function<void(TMessage&)> setUp;
    Lines expected;
  } cases[] = {
      {"extra header line", [](TMessage& m) { m.ExtraHeaders().Add(".X-Odd: 1"); },
       {kDateLine, "..X-Odd: 1", "", ""}},
      {"raw header line with NoEncode",
       [](TMessage& m) {
         m.SetNoEncode(true);
         m.RawHeaders().Add(".odd");
       },
       {"..odd", ""}},
      {"line breaks inside a body line",
       [](TMessage& m) { m.Body() = {"a\r\n.\r\nMAIL FROM:<x@y>", "b\n.c\rd"}; },
       {kDateLine, "", "a", "..", "MAIL FROM:<x@y>", "b", "..c", "d", ""}},
      {"line break inside a raw header with NoEncode",
       [](TMessage& m) {
         m.SetNoEncode(true);
         m.RawHeaders().Add("X: a\r\n.\r\n");
       },
       {"X: a", "..", "", ""}},
  };
  for (const auto& c : cases) {
    // A fresh TMessage without the WriterTest setup is used, though the fixture's system is still
    // in force. The expectations show that such a message also gets a Date line.
    TMessage m;
    c.setUp(m);
    EXPECT_EQ(Write(m), c.expected) << c.name;
  }
}

}  // namespace
