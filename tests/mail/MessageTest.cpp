/*
 * Tests the mail message model: the defaults, setters that normalise or refuse input, the three
 * reset methods, message parts and the boundary stack, MIME boundary text built from a scripted
 * random source, and the formatting of message dates. ScopedSystem installs a locale, and
 * optionally a clock and a random source, so that date and boundary results are fixed.
 * LocalDateTime is written as year, month, day, a weekday field, hour, minute and second. The date
 * tests show that the formatter ignores the weekday field.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "mail/MailDate.h"
#include "mail/Message.h"
#include "mail/MimeBoundary.h"
#include "platform/System.h"

namespace {

using mail::TMessage;
using mail::TMessageEncoding;
using mail::TMessagePriority;
using mailtest::ScriptedRandom;
using platform::LocalDateTime;

// Now succeeds but the offset throws, so FormatMailDate has to fail while it reads the time zone.
class BrokenTimeZoneClock : public platform::LocalClock {
 public:
  LocalDateTime Now() const override { return {2025, 3, 14, 5, 9, 26, 53}; }
  int UtcOffsetMinutes() const override { throw platform::TimeZoneError("no zone"); }
};

// ---- fields, setters and resets

TEST(MessageModelTest, DefaultsAtCreation) {
  TMessage m;
  EXPECT_EQ(m.FromList().Count(), 0);
  EXPECT_EQ(m.Recipients().Count() + m.CCList().Count() + m.BccList().Count() + m.ReplyTo().Count(), 0);
  EXPECT_EQ(m.Sender().Text(), "");
  EXPECT_EQ(m.ReceiptRecipient().Text(), "");
  for (const std::string* text : {&m.Subject(), &m.Organization(), &m.References(), &m.InReplyTo(), &m.ContentType(),
                                  &m.CharSet(), &m.ContentTransferEncoding(), &m.ContentDisposition()}) {
    EXPECT_EQ(*text, "");
  }
  EXPECT_TRUE(m.NewsGroups().empty());
  EXPECT_TRUE(m.Date().IsZero());
  // A new message has a zero Date and UseNowForDate set, so its date is not fixed.
  EXPECT_TRUE(m.UseNowForDate());
  EXPECT_EQ(m.Priority(), TMessagePriority::mpNormal);
  EXPECT_EQ(m.Encoding(), TMessageEncoding::meDefault);
  EXPECT_EQ(m.AttachmentEncoding(), "MIME");
  EXPECT_EQ(m.Parts().PartEncoder(), "MIME");
  EXPECT_TRUE(m.Body().empty());
  EXPECT_EQ(m.ExtraHeaders().Count() + m.RawHeaders().Count() + m.LastGeneratedHeaders().Count(), 0);
  EXPECT_FALSE(m.NoEncode());
  EXPECT_FALSE(m.NoDecode());
  EXPECT_TRUE(m.ConvertPreamble());
  EXPECT_FALSE(m.ExceptionOnBlockedAttachments());
  EXPECT_FALSE(m.OnInitializeISO);
  EXPECT_EQ(m.Parts().Count(), 0);
  EXPECT_EQ(m.BoundaryStack().Count(), 0);
  EXPECT_FALSE(m.SinglePartMime());
}

TEST(MessageModelTest, ReadingFromOnAnEmptyListAddsOneEmptyItem) {
  TMessage m;
  // Reading From on an empty list adds one empty item. A second read reuses that item and adds
  // nothing.
  EXPECT_EQ(m.From().Address(), "");
  ASSERT_EQ(m.FromList().Count(), 1);
  EXPECT_EQ(m.FromList().Item(0).Name(), "");
  m.From();
  EXPECT_EQ(m.FromList().Count(), 1);

  TMessage other;
  other.SetFrom(mail::TEMailAddressItem("me@example.com", "Me"));
  ASSERT_EQ(other.FromList().Count(), 1);
  EXPECT_EQ(other.From().Name(), "Me");
  EXPECT_EQ(other.From().Address(), "me@example.com");
}

TEST(MessageModelTest, InReplyToIsNormalised) {
  const struct {
    const char* written;
    const char* read;
  } cases[] = {
      {"", ""},
      {"abc@host", "<abc@host>"},
      {"<abc@host", "<abc@host>"},
      {"abc@host>", "<abc@host>"},
      {"<abc@host>", "<abc@host>"},
      {"<", "<>"},
  };
  // Missing angle brackets are added on each side, an empty value stays empty, and "<" alone
  // becomes "<>".
  for (const auto& c : cases) {
    TMessage m;
    m.SetInReplyTo(c.written);
    EXPECT_EQ(m.InReplyTo(), c.read) << c.written;
  }
}

TEST(MessageModelTest, EncodingPicksTheAttachmentEncoding) {
  const struct {
    TMessageEncoding encoding;
    const char* attachmentEncoding;
  } cases[] = {
      {TMessageEncoding::meMIME, "MIME"},
      {TMessageEncoding::mePlainText, "UUE"},
      {TMessageEncoding::meDefault, "UUE"},
  };
  // "XXE" is set first, so each case shows SetEncoding overriding it. MIME gives "MIME", and both
  // plain text and default give "UUE". The part list's encoder changes with it.
  for (const auto& c : cases) {
    TMessage m;
    m.SetAttachmentEncoding("XXE");
    m.SetEncoding(c.encoding);
    EXPECT_EQ(m.Encoding(), c.encoding);
    EXPECT_EQ(m.AttachmentEncoding(), c.attachmentEncoding);
    EXPECT_EQ(m.Parts().PartEncoder(), c.attachmentEncoding);
  }
}

TEST(MessageModelTest, AttachmentEncodingAcceptsRegisteredNamesInAnyCase) {
  const struct {
    const char* name;
    const char* encoder;
  } accepted[] = {{"UUE", "UUE"}, {"uue", "UUE"}, {"Mime", "MIME"}, {"qp", "QP"}, {"XXE", "XXE"}};
  // Lookup ignores case. The message keeps the name as written, while the part list receives the
  // registered spelling, so "qp" is stored as written and the parts get "QP".
  for (const auto& c : accepted) {
    TMessage m;
    m.SetAttachmentEncoding(c.name);
    EXPECT_EQ(m.AttachmentEncoding(), c.name);
    EXPECT_EQ(m.Parts().PartEncoder(), c.encoder);
  }
}

TEST(MessageModelTest, UnknownAttachmentEncodingIsRefusedAndChangesNothing) {
  // Common transfer-encoding names such as "base64" are refused like any unregistered name. After
  // the exception, both the stored name and the part encoder keep the earlier values.
  for (const char* name : {"base64", "", "UU", "quoted-printable"}) {
    TMessage m;
    m.SetAttachmentEncoding("xxe");
    try {
      m.SetAttachmentEncoding(name);
      ADD_FAILURE() << "accepted " << name;
    } catch (const mail::EMailException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Message encoder not found: ") + name);
    }
    EXPECT_EQ(m.AttachmentEncoding(), "xxe");
    EXPECT_EQ(m.Parts().PartEncoder(), "XXE");
  }
}

TEST(MessageModelTest, UseNowForDateFollowsTheDate) {
  const LocalDateTime now{2025, 3, 14, 5, 9, 26, 53};
  // The clock returns now together with an offset of 480 minutes. When UseNowForDate is turned
  // off, the date comes from this clock.
  platform::FixedClock clock(now, 480);
  platform::ScopedSystem system(platform::ScopedSystem::SimplifiedChinese(), &clock);
  TMessage m;
  EXPECT_TRUE(m.UseNowForDate());
  m.SetDate({2024, 1, 2, 2, 3, 4, 5});
  EXPECT_FALSE(m.UseNowForDate());
  m.SetUseNowForDate(false);  // already false: the date stays
  EXPECT_EQ(m.Date(), (LocalDateTime{2024, 1, 2, 2, 3, 4, 5}));
  // Turning UseNowForDate on zeroes the date. Turning it off again from on loads the clock's
  // current time, while turning it off when it is already off changes nothing.
  m.SetUseNowForDate(true);
  EXPECT_TRUE(m.Date().IsZero());
  m.SetUseNowForDate(false);
  EXPECT_EQ(m.Date(), now);
  // A date with only one non-zero field still counts as a set date and turns UseNowForDate off.
  m.SetDate({0, 0, 0, 0, 0, 0, 1});
  EXPECT_FALSE(m.UseNowForDate());
}

TEST(MessageModelTest, SetBodyTextSplitsAtEveryKindOfLineBreak) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {}},
      {"one line", "abc", {"abc"}},
      {"final break adds no line", "abc\r\n", {"abc"}},
      {"CR LF, CR and LF", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
      {"empty lines kept", "\r\n\r\nx\r\n\r\n", {"", "", "x", ""}},
      {"lone break", "\n", {""}},
  };
  // Body is filled with "old" first, to show that SetBodyText replaces the lines instead of
  // appending. "\n\r" is two breaks because only CR followed by LF is one.
  for (const auto& c : cases) {
    TMessage m;
    m.Body() = {"old"};
    m.SetBodyText(c.text);
    EXPECT_EQ(m.Body(), c.lines) << c.name;
  }
}

// FillEverything moves every field away from its default, so each reset test can tell which fields
// it cleared and which it left alone.
void FillEverything(TMessage& m) {
  m.From().SetAddress("a@example.com");
  m.Sender().SetAddress("s@example.com");
  m.ReceiptRecipient().SetAddress("r@example.com");
  m.Recipients().Add().SetAddress("t@example.com");
  m.CCList().Add().SetAddress("c@example.com");
  m.BccList().Add().SetAddress("b@example.com");
  m.ReplyTo().Add().SetAddress("p@example.com");
  m.SetSubject("s");
  m.SetOrganization("o");
  m.SetReferences("<r>");
  m.SetInReplyTo("irt");
  m.SetContentType("text/html");
  m.SetCharSet("gb2312");
  m.SetContentTransferEncoding("8bit");
  m.SetContentDisposition("inline");
  m.NewsGroups() = {"comp.lang"};
  m.SetDate({2024, 1, 2, 2, 3, 4, 5});
  m.SetPriority(TMessagePriority::mpHighest);
  m.SetEncoding(TMessageEncoding::meMIME);
  m.SetAttachmentEncoding("XXE");
  m.SetBodyText("body");
  m.ExtraHeaders().Add("X-A: 1");
  m.RawHeaders().Add("X-B: 2");
  m.SetNoEncode(true);
  m.SetNoDecode(true);
  m.SetConvertPreamble(false);
  m.SetExceptionOnBlockedAttachments(true);
  m.OnInitializeISO = [](mail::TTransfer&, char&, std::string&) {};
  m.Parts().Add<mail::TText>();
  m.BoundaryStack().Push("b", -1);
}

TEST(MessageModelTest, ResetAllClearsFieldsAndKeepsTheRest) {
  TMessage m;
  FillEverything(m);
  m.ResetAll();
  EXPECT_EQ(m.FromList().Count() + m.Recipients().Count() + m.CCList().Count() + m.BccList().Count() +
                m.ReplyTo().Count(),
            0);
  EXPECT_EQ(m.Sender().Address() + m.Sender().Name() + m.ReceiptRecipient().Address(), "");
  EXPECT_EQ(m.Subject() + m.Organization() + m.References() + m.ContentType() + m.CharSet() +
                m.ContentTransferEncoding() + m.ContentDisposition(),
            "");
  EXPECT_TRUE(m.NewsGroups().empty());
  EXPECT_TRUE(m.UseNowForDate());
  EXPECT_EQ(m.Priority(), TMessagePriority::mpNormal);
  EXPECT_EQ(m.Encoding(), TMessageEncoding::meDefault);
  EXPECT_TRUE(m.ConvertPreamble());
  EXPECT_EQ(m.ExtraHeaders().Count() + m.RawHeaders().Count() + m.BoundaryStack().Count(), 0);
  EXPECT_TRUE(m.Body().empty());
  EXPECT_EQ(m.Parts().Count(), 0);
  // Left as they were:
  EXPECT_EQ(m.InReplyTo(), "<irt>");
  EXPECT_EQ(m.AttachmentEncoding(), "XXE");
  EXPECT_TRUE(m.NoEncode());
  EXPECT_TRUE(m.NoDecode());
  EXPECT_TRUE(m.ExceptionOnBlockedAttachments());
  EXPECT_TRUE(m.OnInitializeISO);
}

TEST(MessageModelTest, EachResetTouchesOnlyItsOwnFields) {
  TMessage headersOnly;
  FillEverything(headersOnly);
  // ResetHeaderFields clears the header fields but keeps the body lines and the parts.
  // ResetBodyParts does the opposite.
  headersOnly.ResetHeaderFields();
  EXPECT_EQ(headersOnly.Body(), std::vector<std::string>{"body"});
  EXPECT_EQ(headersOnly.Parts().Count(), 1);
  EXPECT_EQ(headersOnly.Subject(), "");

  TMessage bodyOnly;
  FillEverything(bodyOnly);
  bodyOnly.ResetBodyParts();
  EXPECT_TRUE(bodyOnly.Body().empty());
  EXPECT_EQ(bodyOnly.Parts().Count(), 0);
  EXPECT_EQ(bodyOnly.Subject(), "s");
  EXPECT_EQ(bodyOnly.Priority(), TMessagePriority::mpHighest);
}

TEST(MessageModelTest, AssigningAListCopiesIt) {
  TMessage m;
  mail::TEMailAddressList list;
  list.Add().SetAddress("x@example.com");
  m.Recipients().Assign(list);
  // Assign copied the items, so later edits to the source list do not reach the message.
  list.Item(0).SetAddress("changed@example.com");
  EXPECT_EQ(m.Recipients().Item(0).Address(), "x@example.com");
}

// ---- parts

TEST(MessagePartsTest, ABarePartCannotBeCreated) {
  try {
    // The TMessagePart base constructor itself throws, so only derived kinds can be created. The
    // message, trailing blank included, is compared exactly.
    mail::TMessagePart part;
    ADD_FAILURE() << "created";
  } catch (const mail::EMailException& e) {
    EXPECT_STREQ(e.what(), "TMessagePart can not be created.  Use descendant classes. ");
  }
}

TEST(MessagePartsTest, CountersFollowThePartKinds) {
  mail::TMessageParts parts;
  parts.Add<mail::TText>();
  parts.Add<mail::TText>().SetContentID("<t2>");
  parts.Add<mail::TAttachment>().SetContentID("<a1>");
  parts.Add<mail::TAttachmentFile>("/tmp/x.bin");
  // The totals are read after CountParts. The two attachment kinds add up to 2, and RelatedTotal
  // equals the two parts that were given a content ID.
  parts.CountParts();
  EXPECT_EQ(parts.TextPartTotal(), 2);
  EXPECT_EQ(parts.AttachmentTotal(), 2);
  EXPECT_EQ(parts.RelatedTotal(), 2);
  EXPECT_EQ(parts.Item(1).ContentID(), "<t2>");
  EXPECT_EQ(parts.Item(1).ParentPart(), -1);
}

TEST(MessagePartsTest, AttachmentFileReadsItsFileAndNamesItByTheLastPathPart) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bulkmail-message-test";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "report.pdf";
  // The explicit length keeps the NUL byte, which a C-string constructor would cut off.
  std::ofstream(file, std::ios::binary) << std::string("%PDF\0\x01", 6);
  mail::TAttachmentFile attachment(file.string());
  EXPECT_EQ(attachment.FileName(), "report.pdf");
  EXPECT_EQ(attachment.ReadData(), std::string("%PDF\0\x01", 6));
  std::filesystem::remove_all(dir);
  // ReadData opens the file on each call instead of holding its bytes, so once the file is removed
  // it throws a filesystem_error.
  EXPECT_THROW(attachment.ReadData(), std::filesystem::filesystem_error);
}

TEST(MimeBoundaryStackTest, PushPopAndTop) {
  mail::TMIMEBoundary stack;
  // An empty stack reports an empty boundary and parent -1, the same values it reports after
  // popping back to empty.
  EXPECT_EQ(stack.Boundary(), "");
  EXPECT_EQ(stack.ParentPart(), -1);
  stack.Push("outer", -1);
  stack.Push("inner", 3);
  EXPECT_EQ(stack.Boundary(), "inner");
  EXPECT_EQ(stack.ParentPart(), 3);
  stack.Pop();
  EXPECT_EQ(stack.Boundary(), "outer");
  EXPECT_EQ(stack.ParentPart(), -1);
  stack.Pop();
  stack.Pop();  // popping an empty stack is harmless
  EXPECT_EQ(stack.Count(), 0);
}

// ---- boundary text

TEST(BoundaryTextTest, DrawsCharactersOverDigitsAndLetters) {
  const struct {
    double r;
    char c;
  } cases[] = {{0.0, '0'}, {0.008, '0'}, {0.009, '1'}, {0.15, '9'}, {0.16, 'A'}, {0.5, 'V'}, {0.65, 'e'}, {0.99, 'y'}, {0.995, 'z'}};
  // The cases fit an index of r * 61, rounded to nearest, into 0-9, A-Z, a-z. For example, 0.009 *
  // 61 ≈ 0.55 gives '1', 0.5 * 61 = 30.5 gives 'V', and 0.99 * 61 ≈ 60.4 gives 'y'.
  for (const auto& c : cases) {
    ScriptedRandom random({c.r});
    platform::ScopedSystem system(platform::ScopedSystem::SimplifiedChinese(), nullptr, &random);
    EXPECT_EQ(mail::TMIMEBoundaryStrings::RandomBoundaryChar(), c.c) << c.r;
  }
}

TEST(BoundaryTextTest, IsMadeOnceWithEqualsAndUnderscoreAtTheDrawnPlace) {
  // 34 characters are drawn, then a 35th draw places "=_" over two of them. The result is 34
  // characters in both cases, with "=_" first for p = 1 and last for p = 33.
  std::vector<double> draws(34, 0.5);  // 'V' everywhere
  draws.push_back(0.0);                // p = 1
  ScriptedRandom random(draws);
  platform::ScopedSystem system(platform::ScopedSystem::SimplifiedChinese(), nullptr, &random);
  mail::TMIMEBoundaryStrings::Reset();
  const std::string first = mail::TMIMEBoundaryStrings::NewBoundaryText();
  EXPECT_EQ(first, "=_" + std::string(32, 'V'));
  // One seed is used. The second call returns the cached text without drawing or seeding again,
  // until Reset.
  EXPECT_EQ(random.seeds, 1);
  EXPECT_EQ(mail::TMIMEBoundaryStrings::NewBoundaryText(), first);
  EXPECT_EQ(random.seeds, 1);

  std::vector<double> last(34, 0.0);
  last.push_back(0.999);  // p = 33
  ScriptedRandom lastRandom(last);
  platform::ScopedSystem lastSystem(platform::ScopedSystem::SimplifiedChinese(), nullptr, &lastRandom);
  mail::TMIMEBoundaryStrings::Reset();
  EXPECT_EQ(mail::TMIMEBoundaryStrings::NewBoundaryText(), std::string(32, '0') + "=_");
  // The closing Reset clears the cached text, so later tests that make a boundary do not reuse
  // this scripted one.
  mail::TMIMEBoundaryStrings::Reset();
}

// ---- date

TEST(MailDateTest, FormatsDateAndTheOffsetInForceNow) {
  const struct {
    const char* name;
    LocalDateTime date;
    int offset;
    const char* text;
  } cases[] = {
      {"China", {2025, 3, 14, 5, 9, 26, 53}, 480, "Fri, 14 Mar 2025 09:26:53 +0800"},
      {"UTC is plus", {2024, 2, 29, 4, 0, 0, 0}, 0, "Thu, 29 Feb 2024 00:00:00 +0000"},
      {"west of UTC", {1999, 12, 31, 5, 23, 59, 59}, -300, "Fri, 31 Dec 1999 23:59:59 -0500"},
      {"half hours west", {2023, 1, 1, 0, 7, 5, 3}, -210, "Sun, 1 Jan 2023 07:05:03 -0330"},
      {"quarter hours east", {2023, 7, 9, 0, 12, 0, 0}, 345, "Sun, 9 Jul 2023 12:00:00 +0545"},
      {"weekday from the date, not the field", {2025, 3, 14, 0, 9, 26, 53}, 480, "Fri, 14 Mar 2025 09:26:53 +0800"},
  };
  // The clock's date is never used. Only its offset matters, and it is written as a sign plus
  // hours and minutes: -210 becomes -0330 and 345 becomes +0545. The day has no leading zero, and
  // the weekday name comes from the date itself.
  for (const auto& c : cases) {
    platform::FixedClock clock({2000, 1, 1, 6, 0, 0, 0}, c.offset);
    platform::ScopedSystem system(platform::ScopedSystem::SimplifiedChinese(), &clock);
    EXPECT_EQ(mail::FormatMailDate(c.date), c.text) << c.name;
  }
}

TEST(MailDateTest, UnreadableTimeZoneIsAMailException) {
  BrokenTimeZoneClock clock;
  platform::ScopedSystem system(platform::ScopedSystem::SimplifiedChinese(), &clock);
  // The TimeZoneError from the clock reaches the caller as an EMailException with a fixed message.
  try {
    mail::FormatMailDate({2025, 3, 14, 5, 9, 26, 53});
    ADD_FAILURE() << "no exception";
  } catch (const mail::EMailException& e) {
    EXPECT_STREQ(e.what(), "Failed attempting to retrieve time zone information.");
  }
}

}  // namespace
