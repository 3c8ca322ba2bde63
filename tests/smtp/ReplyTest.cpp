// Reading, taking apart and judging replies.
#include "smtp/Reply.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "smtp/Smtp.h"
#include "smtp/SmtpErrors.h"

namespace {

using smtp::TReplySMTP;
using Lines = std::vector<std::string>;

// Feeds the raw lines to the reply reader as the transport would give them.
Lines ReadFrom(const Lines& serverLines, std::size_t* consumed = nullptr) {
  // The lambda hands out one line per call and counts them in `next`; `.at` throws
  // std::out_of_range if the reader asks for more lines than the case gives, so a reader that runs
  // past the reply's end fails loudly instead of reading garbage.
  std::size_t next = 0;
  Lines read = smtp::ReadRawReplyLines([&] { return serverLines.at(next++); });
  // After reading, `next` is the number of lines the reader pulled, so a case can check that the
  // reader stopped at its reply's last line and left the following reply's line unread.
  if (consumed) *consumed = next;
  return read;
}

// One row of the reply table: the server lines to feed, how many of them the reader must consume,
// and the code, text lines and enhanced code the parse must give.
struct ReplyCase {
  const char* name;
  Lines server;
  std::size_t consumed;  // lines the reply takes from the server
  int code;
  Lines text;
  std::string enhanced;  // "" when not available
  // Makes gtest name a failing row by its case name instead of dumping the struct's bytes.
  friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
};

class ReplyTable : public testing::TestWithParam<ReplyCase> {};

// Reads and parses in one go, as the client does: the reader decides where the reply ends, then
// ParseReply splits out the code, the text and the enhanced code.
TEST_P(ReplyTable, ReadsAndParsesTheReply) {
  const ReplyCase& c = GetParam();
  TReplySMTP reply;
  std::size_t consumed = 0;
  reply.ParseReply(ReadFrom(c.server, &consumed));
  EXPECT_EQ(consumed, c.consumed);
  EXPECT_EQ(reply.CodeValue(), c.code);
  EXPECT_EQ(reply.Text(), c.text);
  // An empty expected string means the parse found no enhanced code, and ReplyAsStr then gives "".
  EXPECT_EQ(reply.EnhancedCode().Available(), !c.enhanced.empty());
  EXPECT_EQ(reply.EnhancedCode().ReplyAsStr(), c.enhanced);
}

// Traced rows: in MultiLine, "250 third" has a blank after the code and ends the reply, so 3 lines
// are taken and "250 next reply" stays unread; BareCode's "250" ends the reply with one empty text
// line; an empty continuation line ends the reply and is kept as empty text; LaterEnhancedCodeWins
// keeps 5.7.1 from the last line; class 3 and a four-part code stay in the text;
// OtherLinesCodesNotLooked takes 250 from the first line despite the 550.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReplyTable,
    testing::Values(
        ReplyCase{"MultiLine", {"250-first", "250-second", "250 third", "250 next reply"}, 3, 250, {"first", "second", "third"}, ""},
        ReplyCase{"EnhancedCode", {"250 2.1.0 Sender OK"}, 1, 250, {"Sender OK"}, "2.1.0"},
        ReplyCase{"LeadingEmptyLinesSkippedAndTrimmed", {"", "", " 220 ready "}, 3, 220, {"ready"}, ""},
        ReplyCase{"BareCode", {"250", "250 not this"}, 1, 250, {""}, ""},
        ReplyCase{"SecondBlankGoesWithEmptyWord", {"250  abc"}, 1, 250, {"abc"}, ""},
        ReplyCase{"CodeOnlyEnhanced", {"250 2.0.0"}, 1, 250, {""}, "2.0.0"},
        ReplyCase{"EmptyContinuationEndsTheReply", {"250-a", "", "250 b"}, 2, 250, {"a", ""}, ""},
        ReplyCase{"LaterEnhancedCodeWins", {"550-5.1.1 one", "550 5.7.1 two"}, 2, 550, {"one", "two"}, "5.7.1"},
        ReplyCase{"WordThatIsNotACode", {"250 5.1 half", "250-x"}, 1, 250, {"5.1 half"}, ""},
        ReplyCase{"DetailWithAnotherDot", {"250 2.1.0.1 x"}, 1, 250, {"2.1.0.1 x"}, ""},
        ReplyCase{"ClassThreeIsNoEnhancedCode", {"354 3.0.0 go"}, 1, 354, {"3.0.0 go"}, ""},
        ReplyCase{"OtherLinesCodesNotLooked", {"250-ok", "550 fine"}, 2, 250, {"ok", "fine"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// "250x" has a fourth character that is not a blank, so the reader treats it as a continuation and
// also takes "250 end"; only then does ParseReply reject the code "250x".
TEST(Reply, FourthCharacterOtherThanBlankContinuesAndThenFailsTheCode) {
  std::size_t consumed = 0;
  const Lines raw = ReadFrom({"250x", "250 end"}, &consumed);
  EXPECT_EQ(consumed, 2u);
  TReplySMTP reply;
  // Seeded with a stale line so the test can show that a failed parse leaves neither old text nor
  // a code behind.
  reply.Text() = {"stale"};
  try {
    reply.ParseReply(raw);
    FAIL() << "accepted 250x";
  } catch (const smtp::EMailException& e) {
    EXPECT_STREQ(e.what(), "Reply Code is not valid: 250x");
  }
  // After the throw, both Code and Text are empty: nothing from the rejected parse or from before
  // it remains.
  EXPECT_TRUE(reply.Code().empty());
  EXPECT_TRUE(reply.Text().empty());
}

// One reply object hears a whole dialogue: a refusal without an enhanced
// code must not be read with the code of the reply before it.
TEST(Reply, EnhancedCodeBelongsToItsOwnReply) {
  TReplySMTP reply;
  reply.ParseReply({"250 2.1.0 Sender OK"});
  EXPECT_EQ(reply.EnhancedCode().ReplyAsStr(), "2.1.0");
  // "550 OK" carries no enhanced code, so the 2.1.0 from the previous parse must be cleared rather
  // than carried over.
  reply.ParseReply({"550 OK"});
  EXPECT_EQ(reply.Text(), Lines{"OK"});
  EXPECT_FALSE(reply.EnhancedCode().Available());
  reply.ParseReply({"250 2.0.0 Ok: queued"});
  // "250 " has empty text after a reply that had 2.0.0; Available must again fall back to false.
  reply.ParseReply({"250 "});
  EXPECT_FALSE(reply.EnhancedCode().Available());
}

// Row for IsValidCode: the code text and whether it is accepted.
struct ValidCodeCase {
  const char* code;
  bool valid;
  // The input names the case; quoted, as some inputs are empty or blank.
  friend void PrintTo(const ValidCodeCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.code)); }
};

class ValidCode : public testing::TestWithParam<ValidCodeCase> {};

// By the table, three-digit codes from 100 to 999 pass, and so do empty and blank-only text;
// "099", "1000", "25", "2 5", "abc" and "-250" are all refused.
TEST_P(ValidCode, AcceptsThreeDigitCodesAndBlank) {
  EXPECT_EQ(TReplySMTP().IsValidCode(GetParam().code), GetParam().valid) << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(Codes, ValidCode,
                         testing::Values(ValidCodeCase{"250", true}, ValidCodeCase{"100", true},
                                         ValidCodeCase{"999", true}, ValidCodeCase{"", true},
                                         ValidCodeCase{"  ", true}, ValidCodeCase{"099", false},
                                         ValidCodeCase{"1000", false}, ValidCodeCase{"25", false},
                                         ValidCodeCase{"2 5", false}, ValidCodeCase{"abc", false},
                                         ValidCodeCase{"-250", false}));

// Row for EndsReply: a reply line and whether it is the reply's last line.
struct EndsCase {
  const char* line;
  bool ends;
  friend void PrintTo(const EndsCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.line)); }
};

class EndsReply : public testing::TestWithParam<EndsCase> {};

// By the table, a line ends the reply when the character after the code is a space or when there
// is no fourth character at all; "-", "x" and a tab all continue it.
TEST_P(EndsReply, LastLineHasABlankAfterTheCodeOrIsShort) {
  EXPECT_EQ(smtp::TReplyRFC::EndsReply(GetParam().line), GetParam().ends) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Lines, EndsReply,
                         testing::Values(EndsCase{"250 ok", true}, EndsCase{"250-more", false},
                                         EndsCase{"250", true}, EndsCase{"", true}, EndsCase{"250x", false},
                                         EndsCase{"250\t", false}));

// ---- enhanced codes

struct EnhancedCase {
  // Row for IsEnhancedCode: the text after the reply code and whether it counts as an enhanced
  // code.
  const char* text;
  bool enhanced;
  friend void PrintTo(const EnhancedCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.text)); }
};

class IsEnhancedCode : public testing::TestWithParam<EnhancedCase> {};

// By the table: three numeric parts separated by dots, class 2, 4 or 5, with words allowed after a
// blank; parts of several digits pass, as do empty or whitespace-only text; a missing or fourth
// part, a letter, or class 3 is refused.
TEST_P(IsEnhancedCode, ChecksClassSubjectAndDetail) {
  EXPECT_EQ(smtp::IsEnhancedCode(GetParam().text), GetParam().enhanced) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, IsEnhancedCode,
                         testing::Values(EnhancedCase{"2.1.0", true}, EnhancedCase{"5.7.1 refused", true},
                                         EnhancedCase{"4.123.456", true}, EnhancedCase{"", true},
                                         EnhancedCase{" \t", true}, EnhancedCase{"3.1.0", false},
                                         EnhancedCase{".1.0", false}, EnhancedCase{"2..0", false},
                                         EnhancedCase{"2.1.", false}, EnhancedCase{"2.1", false},
                                         EnhancedCase{"2.1.0.0", false}, EnhancedCase{"2.x.0", false},
                                         EnhancedCase{"2", false}, EnhancedCase{"OK", false}));

// Row for ReplyAsStr: the text written, then the availability, the three parts and the text form
// read back.
struct AsStrCase {
  const char* written;
  bool available;
  int statusClass, subject, details;
  const char* read;
  friend void PrintTo(const AsStrCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.written)); }
};

class ReplyAsStr : public testing::TestWithParam<AsStrCase> {};

TEST_P(ReplyAsStr, WritesAndReadsTheTextForm) {
  smtp::TSMTPEnhancedCode code;
  // Each case first writes "4.4.4", so the empty-text row shows what a write that finds no code
  // keeps: Available turns false while class, subject and details stay 4, 4 and 4.
  code.SetReplyAsStr("4.4.4");
  code.SetReplyAsStr(GetParam().written);
  EXPECT_EQ(code.Available(), GetParam().available);
  EXPECT_EQ(code.StatusClass(), GetParam().statusClass);
  EXPECT_EQ(code.Subject(), GetParam().subject);
  EXPECT_EQ(code.Details(), GetParam().details);
  EXPECT_EQ(code.ReplyAsStr(), GetParam().read);
}

// "4.1234.56789" stores 1234 and 56789 as subject and details, yet the text form reads
// "4.123.567", showing only the first three digits of each.
INSTANTIATE_TEST_SUITE_P(Texts, ReplyAsStr,
                         testing::Values(AsStrCase{"5.1.1", true, 5, 1, 1, "5.1.1"},
                                         AsStrCase{"2.1.0 trailing words", true, 2, 1, 0, "2.1.0"},
                                         AsStrCase{"4.1234.56789", true, 4, 1234, 56789, "4.123.567"},
                                         AsStrCase{"", false, 4, 4, 4, ""}));

TEST(EnhancedCode, SettersKeepTheirRules) {
  smtp::TSMTPEnhancedCode code;
  // A new code reports class 2 and is not available.
  EXPECT_EQ(code.StatusClass(), 2);
  EXPECT_FALSE(code.Available());
  // Classes 0, 1, 3, 6 and 25 each raise ESMTPReplyInvalidClass; the test sets only 5 and 4 as
  // good classes.
  for (int bad : {0, 1, 3, 6, 25}) {
    try {
      code.SetStatusClass(bad);
      FAIL() << bad;
    } catch (const smtp::ESMTPReplyInvalidClass& e) {
      EXPECT_STREQ(e.what(), "Invalid Reply Class.");
    }
  }
  // The class and subject set here, while the code is not available, are discarded by the
  // SetAvailable(true) below.
  code.SetStatusClass(5);
  code.SetSubject(7);
  code.SetAvailable(true);  // becoming available starts from 2.0.0
  EXPECT_EQ(code.ReplyAsStr(), "2.0.0");
  // Once the code is available, a later class change survives SetAvailable(true), so the text
  // shows 4.0.0, with subject 0 left from the reset.
  code.SetStatusClass(4);
  code.SetAvailable(true);  // already available: kept
  EXPECT_EQ(code.ReplyAsStr(), "4.0.0");
  try {
    // A class-3 string raises ESMTPReplyInvalidReplyString, not the invalid-class error.
    code.SetReplyAsStr("3.0.0");
    FAIL();
  } catch (const smtp::ESMTPReplyInvalidReplyString& e) {
    EXPECT_STREQ(e.what(), "Invalid Reply String.");
  }
}

// ---- judging

TEST(ReplyError, CarriesTextCodeAndEnhancedCode) {
  smtp::TSMTP client;
  // The client's last reply is filled directly, so the judging runs without a server.
  client.LastReply().ParseReply({"550-5.1.1 No such user", "550 5.1.1 here"});
  // CheckReplyCode returns the code when the list of wanted codes is empty or contains it; with
  // {250, 251} it raises an error built from the last reply.
  EXPECT_EQ(client.CheckReplyCode(550, {}), 550);
  EXPECT_EQ(client.CheckReplyCode(550, {250, 550}), 550);
  try {
    client.CheckReplyCode(550, {250, 251});
    FAIL() << "550 accepted";
  } catch (const smtp::ESMTPReplyError& e) {
    // The message is the text lines, each ended with CRLF, with the enhanced code taken off each
    // line.
    EXPECT_STREQ(e.what(), "No such user\r\nhere\r\n");
    EXPECT_EQ(e.ReplyCode(), 550);
    EXPECT_EQ(e.EnhancedCode().ReplyAsStr(), "5.1.1");
  }
}

TEST(ReplyError, EmptyTextGivesAnEmptyMessage) {
  TReplySMTP reply;
  // StoreCode sets only the code, so the raised error has empty text and no enhanced code.
  reply.StoreCode("421");
  try {
    reply.RaiseForReply();
  } catch (const smtp::ESMTPReplyError& e) {
    EXPECT_STREQ(e.what(), "");
    EXPECT_EQ(e.ReplyCode(), 421);
    EXPECT_FALSE(e.EnhancedCode().Available());
  }
}

TEST(ReplyError, PlainRfcReplyRaisesWithoutEnhancedCode) {
  smtp::TReplyRFC reply;
  // A plain RFC reply does not split off enhanced codes, so "2.0.0" stays in its text.
  reply.ParseReply({"452 2.0.0 full"});
  EXPECT_EQ(reply.Text(), Lines{"2.0.0 full"});
  try {
    reply.RaiseForReply();
  } catch (const smtp::ESMTPReplyError&) {
    FAIL() << "an SMTP error from a plain reply";
  } catch (const smtp::EReplyRFCError& e) {
    EXPECT_EQ(e.ReplyCode(), 452);
    EXPECT_STREQ(e.what(), "2.0.0 full\r\n");
  }
}

TEST(ReplyError, CodeWithANonNumericClassStillCarriesTheServersText) {
  // "2x.1.1" passes as an enhanced code but reads back as 0.1.1, which is
  // not one: the error keeps the server's text and code.
  TReplySMTP reply;
  reply.ParseReply({"550 2x.1.1 mailbox gone"});
  try {
    reply.RaiseForReply();
  } catch (const smtp::ESMTPReplyError& e) {
    // The word was taken off the text at parse time, so the message holds only the words after it.
    EXPECT_STREQ(e.what(), "mailbox gone\r\n");
    EXPECT_EQ(e.ReplyCode(), 550);
    EXPECT_FALSE(e.EnhancedCode().Available());
  }
}

TEST(CopyReply, KeepsTheReplyApartFromLaterOnes) {
  smtp::TSMTP client;
  // The bare CR inside the first line splits it in two, so the copy holds three text lines.
  client.LastReply().ParseReply({"550-5.1.1 first\rsplit", "550 second"});
  // The copy stands apart from the client's reply: parsing a later reply leaves the copy's code,
  // text and enhanced code as they were.
  const std::unique_ptr<TReplySMTP> copy = client.CopyReply();
  client.LastReply().ParseReply({"250 2.0.0 fine"});
  EXPECT_EQ(copy->Code(), "550");
  EXPECT_EQ(copy->Text(), (Lines{"first", "split", "second"}));
  EXPECT_EQ(copy->EnhancedCode().ReplyAsStr(), "5.1.1");

  client.LastReply().StoreCode("abc");  // not a number: the copy says 0
  EXPECT_EQ(client.CopyReply()->Code(), "0");
}

TEST(ReplyReading, WithoutATransportIsNotConnected) {
  smtp::TSMTP client;
  // Reading a reply and sending a command both need a transport, which a fresh client lacks; the
  // unary plus turns each lambda into a plain function pointer so the braced list has one element
  // type.
  for (auto action : {+[](smtp::TSMTP& c) { c.ReadReplyLines(); }, +[](smtp::TSMTP& c) { c.SendCommand("NOOP", -1); }}) {
    try {
      action(client);
      FAIL();
    } catch (const smtp::ENotConnected& e) {
      EXPECT_STREQ(e.what(), "Not connected.");
    }
  }
}

}  // namespace
