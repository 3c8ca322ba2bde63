/*
 * Tests THeaderList, which stores header lines in order. It finds a header by its name without
 * regard to case, unfolds continuation lines on read, and folds values on write so that a header
 * keeps its place. The tests also cover FoldHeaderLine and the lower-level WrapHeaderLine,
 * including where each may break and how line breaks inside a value become continuation lines
 * instead of new headers. A Chinese locale is installed for most tests, since double-byte trail
 * bytes must not be treated as break bytes.
 */
#include "mail/HeaderList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/System.h"

namespace mail {
namespace {

using platform::LocaleId;
using platform::ScopedSystem;
using Lines = std::vector<std::string>;

std::string Addresses(int first, int last) {
  std::string out;
  for (int i = first; i <= last; ++i) {
    if (!out.empty()) out += ", ";
    out += "user0" + std::to_string(i) + "@example.com";
  }
  return out;
}

struct FoldCase {
  const char* label;
  std::string line;
  Lines folded;
  friend void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.label; }
};

class FoldHeaderLine : public testing::TestWithParam<FoldCase> {
 protected:
  // The locale is held in the fixture so that it stays installed while every parameter case runs.
  ScopedSystem system_{ScopedSystem::SimplifiedChinese()};
};

TEST_P(FoldHeaderLine, Folds) { EXPECT_EQ(THeaderList().FoldHeaderLine(GetParam().line), GetParam().folded); }

const std::string kLongName = "Someone with a rather long display name, which has commas, blanks and more words";

// The first line of AddressListAfterCommaAndBlank is "To: " + 58 + "," = 63 bytes, and a fourth
// address would make it 82. A word longer than the width stays whole on a line of its own. Quoted
// text with blanks and commas is not broken. Existing CRLF-blank folds stay, and stray CR, LF or
// empty lines inside the value become continuation lines or are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, FoldHeaderLine,
    testing::Values(
        FoldCase{"ShortLineUnchanged", "Subject: hello", {"Subject: hello"}},
        FoldCase{"TrailingBlanksRemoved", "Subject: hello  ", {"Subject: hello"}},
        FoldCase{"AddressListAfterCommaAndBlank",
                 "To: " + Addresses(1, 6),
                 {"To: " + Addresses(1, 3) + ",", " " + Addresses(4, 6)}},
        FoldCase{"LongWordStandsAloneUnsplit",
                 "Subject: " + std::string(100, 'x'),
                 {"Subject:", " " + std::string(100, 'x')}},
        FoldCase{"QuotedTextNotBroken",
                 "To: \"" + kLongName + "\" <a@example.com>",
                 {"To:", " \"" + kLongName + "\"", " <a@example.com>"}},
        FoldCase{"ExistingFoldKept",
                 "Subject: =?GB2312?B?1tDOxA==?=\r\n =?GB2312?B?suLK1A==?=",
                 {"Subject: =?GB2312?B?1tDOxA==?=", " =?GB2312?B?suLK1A==?="}},
        FoldCase{"TabIsABreakByte",
                 "X-Long: " + std::string(60, 'a') + "\t" + std::string(30, 'b'),
                 {"X-Long: " + std::string(60, 'a'), " " + std::string(30, 'b')}},
        // A line break that is no fold must not end the header or start a
        // header line of its own.
        FoldCase{"BareLineBreakBecomesContinuation",
                 "Subject: hi\r\nBcc: victim@example.com",
                 {"Subject: hi", " Bcc: victim@example.com"}},
        FoldCase{"EmptyLineInsideValueDropped", "Subject: hi\r\n\r\nbody", {"Subject: hi", " body"}},
        FoldCase{"LoneLineFeedAndCarriageReturn", "Subject: a\nb\rc", {"Subject: a", " b", " c"}}),
    [](const testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.label); });

// The break bytes stepped over after a break are not counted in the
// column, so a line that starts after them may run two bytes past the
// width; the lines still join back to the original.
TEST(FoldHeaderLineProperty, LongListBreaksAfterCommasAndJoinsBack) {
  ScopedSystem system(ScopedSystem::SimplifiedChinese());
  const std::string line = "Cc: " + Addresses(1, 9) + ", " + Addresses(1, 9);
  const Lines folded = THeaderList().FoldHeaderLine(line);
  EXPECT_EQ(folded, (Lines{"Cc: " + Addresses(1, 3) + ",", " " + Addresses(4, 6) + ",",
                           " " + Addresses(7, 9) + ", " + Addresses(1, 1) + ",", " " + Addresses(2, 4) + ",",
                           " " + Addresses(5, 8) + ",", " " + Addresses(9, 9)}));
  // Each break leaves its comma at the end of one piece and its blank at the start of the next, so
  // plain concatenation restores the line. The fourth and fifth pieces are 80 bytes long, which is
  // the overrun described above.
  std::string joined;
  for (const std::string& piece : folded) joined += piece;
  EXPECT_EQ(joined, line);
}

struct WrapCase {
  const char* label;
  LocaleId language;
  std::string line;
  int width;
  std::string wrapped;
  friend void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.label; }
};

class WrapHeaderLineCases : public testing::TestWithParam<WrapCase> {};

// The separator "\r\n " is inserted at a break. Only blank and comma count as break bytes.
TEST_P(WrapHeaderLineCases, Wraps) {
  const WrapCase& c = GetParam();
  ScopedSystem system(c.language);
  // In BreakBytesRunKeptOnTheNextLine, the first 10 bytes end with one blank, and the rest of the
  // blank-and-comma run starts the next line. With no break byte at all, the line is returned
  // unwrapped.
  EXPECT_EQ(WrapHeaderLine(c.line, "\r\n ", " ,", c.width), c.wrapped);
}

// The comma after a lead byte is the second byte of a double-byte
// character on a Chinese system, and no place to break.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapHeaderLineCases,
    testing::Values(WrapCase{"TrailByteIsNoBreakOnChinese", ScopedSystem::SimplifiedChinese(),
                             "aaaa \xB0,bbbbbbbbbb", 10, "aaaa \r\n \xB0,bbbbbbbbbb"},
                    WrapCase{"SameBytesBreakOnLatin", LocaleId{LocaleId::kEnglish, 1}, "aaaa \xB0,bbbbbbbbbb", 10,
                             "aaaa \xB0,\r\n bbbbbbbbbb"},
                    WrapCase{"BreakBytesRunKeptOnTheNextLine", LocaleId{LocaleId::kEnglish, 1},
                             "aaaa bbbb  , cccccc", 10, "aaaa bbbb \r\n  , cccccc"},
                    WrapCase{"NothingToBreakAt", LocaleId{LocaleId::kEnglish, 1}, "abcdefghijklmnop", 10,
                             "abcdefghijklmnop"}),
    [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.label); });

class HeaderListFixture : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* line : {"Received: from a", "Subject: first part", " second part", "\tthird part",
                             "X-Mailer: Tool", "x-custom: one", "X-Custom: two"}) {
      headers_.Add(line);
    }
  }
  ScopedSystem system_{ScopedSystem::SimplifiedChinese()};
  THeaderList headers_;
};

TEST_F(HeaderListFixture, IndexOfHeaderIgnoresCaseAndFindsTheFirst) {
  // The index counts every stored line, continuation lines included, so x-custom is at 5. A name
  // must match whole: "Subj" finds nothing.
  EXPECT_EQ(headers_.IndexOfHeader("subject"), 1);
  EXPECT_EQ(headers_.IndexOfHeader("X-CUSTOM"), 5);
  EXPECT_EQ(headers_.IndexOfHeader("Missing"), -1);
  EXPECT_EQ(headers_.IndexOfHeader("Subj"), -1);
}

TEST_F(HeaderListFixture, GetHeaderValueUnfoldsContinuationLines) {
  // Continuation lines are joined with one blank after their leading blank or tab is dropped. Of
  // the two custom headers, only the first one's value is returned.
  EXPECT_EQ(headers_.GetHeaderValue("Subject"), "first part second part third part");
  EXPECT_EQ(headers_.GetHeaderValue("X-Custom"), "one");
  EXPECT_EQ(headers_.GetHeaderValue("Missing"), "");
}

TEST_F(HeaderListFixture, GetHeaderValueTrimsAndKeepsLaterColons) {
  headers_.Add("Date:   Mon, 1 Jan 2024 10:00:00 +0800  ");
  // Only the first colon ends the name, and blanks around the value are trimmed.
  EXPECT_EQ(headers_.GetHeaderValue("date"), "Mon, 1 Jan 2024 10:00:00 +0800");
}

TEST_F(HeaderListFixture, SetHeaderValueReplacesInPlaceAndDropsOldContinuations) {
  headers_.SetHeaderValue("SUBJECT", "new");
  // The line is rewritten in the position of the old one, with the name as given in the call. The
  // two continuation lines of the old value are removed.
  EXPECT_EQ(headers_.Lines(), (Lines{"Received: from a", "SUBJECT: new", "X-Mailer: Tool", "x-custom: one",
                                     "X-Custom: two"}));
}

TEST_F(HeaderListFixture, SetHeaderValueFoldsInPlace) {
  headers_.SetHeaderValue("X-Mailer", std::string(90, 'm'));
  // Ninety unbreakable bytes do not fit after the name, so the name stands alone and the value
  // goes onto a continuation line, all at the header's old position.
  EXPECT_EQ(headers_.Lines(), (Lines{"Received: from a", "Subject: first part", " second part", "\tthird part",
                                     "X-Mailer:", " " + std::string(90, 'm'), "x-custom: one", "X-Custom: two"}));
}

TEST_F(HeaderListFixture, SetHeaderValueAppendsANewHeader) {
  headers_.SetHeaderValue("Disposition-Notification-To", "a@example.com");
  EXPECT_EQ(headers_.Count(), 8);
  // A header that is not present is appended after the last line.
  EXPECT_EQ(headers_.Line(7), "Disposition-Notification-To: a@example.com");
}

TEST_F(HeaderListFixture, EmptyValueRemovesHeaderWithItsContinuations) {
  // An empty value deletes the header line together with its continuation lines.
  headers_.SetHeaderValue("subject", "");
  EXPECT_EQ(headers_.Lines(),
            (Lines{"Received: from a", "X-Mailer: Tool", "x-custom: one", "X-Custom: two"}));
}

TEST_F(HeaderListFixture, EmptyValueOnMissingHeaderChangesNothing) {
  const Lines before = headers_.Lines();
  headers_.SetHeaderValue("X-Absent", "");
  EXPECT_EQ(headers_.Lines(), before);
}

TEST_F(HeaderListFixture, ValueWithLineBreaksCannotInjectAHeader) {
  // The CRLF in the value becomes a fold, so "Bcc" stays inside the X-Mailer value and is not
  // found as a header of its own.
  headers_.SetHeaderValue("X-Mailer", "Tool\r\nBcc: victim@example.com");
  EXPECT_EQ(headers_.IndexOfHeader("Bcc"), -1);
  EXPECT_EQ(headers_.GetHeaderValue("X-Mailer"), "Tool Bcc: victim@example.com");
}

TEST(HeaderListOps, AssignAddAllInsertDelete) {
  THeaderList a;
  a.Add("A: 1");
  a.Insert(0, "B: 2");
  THeaderList b;
  b.Assign(a);
  // Appending a list to itself doubles it once rather than looping, and the result matches the
  // snapshot taken before the call.
  b.AddAll(b);
  EXPECT_EQ(b.Lines(), (Lines{"B: 2", "A: 1", "B: 2", "A: 1"}));
  b.Delete(0);
  EXPECT_EQ(b.Line(0), "A: 1");
  EXPECT_THROW(b.Delete(3), std::out_of_range);
  // With three lines, index 5 lies past the end for Insert, and index 3 lies past the end for
  // Delete.
  EXPECT_THROW(b.Insert(5, "C: 3"), std::out_of_range);
  b.Clear();
  EXPECT_EQ(b.Count(), 0);
  // Assign copied a's lines, so clearing b leaves a with its two lines.
  EXPECT_EQ(a.Count(), 2);
}

}  // namespace
}  // namespace mail
