/*
 * Tests TEMailAddressItem, which parses and rebuilds a single address, and TEMailAddressList,
 * which splits and joins address lists. SetText replaces both name and address, drops comments and
 * trailing text after the closing angle, and on a fault throws EEmailParseError while keeping what
 * it read so far. Text rebuilds the line, quoting names and user parts where needed. The list
 * tests show that commas and semicolons outside quotes and comments separate items, that
 * SetAddressListText discards earlier items, and that AddressListText joins items with ", ".
 */
#include "mail/EmailAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mail {
namespace {

struct ParseCase {
  const char* label;
  std::string text;
  std::string name;
  std::string address;
  std::string textBack;
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }
};

class AddressParse : public testing::TestWithParam<ParseCase> {};

TEST_P(AddressParse, GivesNameAddressAndTextBack) {
  const ParseCase& c = GetParam();
  // The item starts with a name and address, so each case shows SetText replacing both, even when
  // the result is empty.
  TEMailAddressItem item("old@example.com", "Old Name");
  item.SetText(c.text);
  EXPECT_EQ(item.Name(), c.name);
  EXPECT_EQ(item.Address(), c.address);
  EXPECT_EQ(item.Text(), c.textBack);
}

// Notable cases: a word before a bare address becomes the name with its trailing blank kept, so
// Text shows two blanks. Inside angles, blanks around '@' and '.' are dropped except the one
// before '@', so the user part "joe " reads back quoted. An unclosed quote swallows the rest and
// leaves both fields empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressParse,
    testing::Values(
        ParseCase{"BareWithBlanksAround", "  joe@example.com \t", "", "joe@example.com", "joe@example.com"},
        ParseCase{"NameAndAngleAddress", "Joe Bloggs <joe@example.com>", "Joe Bloggs", "joe@example.com",
                  "Joe Bloggs <joe@example.com>"},
        ParseCase{"QuotedNameWithComma", "\"Bloggs, Joe\" <joe@example.com>", "Bloggs, Joe", "joe@example.com",
                  "\"Bloggs, Joe\" <joe@example.com>"},
        ParseCase{"TrailingCommentDropped", "joe@example.com (Joe Bloggs)", "", "joe@example.com",
                  "joe@example.com"},
        ParseCase{"CommentInsideName", "Joe (work) <joe@example.com>", "Joe", "joe@example.com",
                  "Joe <joe@example.com>"},
        ParseCase{"NestedCommentDropped", "Joe (at (the) office) <joe@example.com>", "Joe", "joe@example.com",
                  "Joe <joe@example.com>"},
        ParseCase{"AngleAddressOnly", "<joe@example.com>", "", "joe@example.com", "joe@example.com"},
        ParseCase{"NoSpecialsTakenWhole", "Joe", "", "Joe", "Joe"},
        ParseCase{"WordBeforeBareAddressIsName", "a b@example.com", "a ", "b@example.com", "a  <b@example.com>"},
        ParseCase{"BlanksAroundDotsInAngles", "Joe <joe @ example . com>", "Joe", "joe @example.com",
                  "Joe <\"joe \"@example.com>"},
        ParseCase{"QuotedUserPart", "<\"joe bloggs\"@example.com>", "", "joe bloggs@example.com",
                  "<\"joe bloggs\"@example.com>"},
        ParseCase{"EscapesInQuotedName", "\"a\\\"b\\\\c\" <joe@example.com>", "a\"b\\c", "joe@example.com",
                  "\"a\\\"b\\\\c\" <joe@example.com>"},
        ParseCase{"EmptyAngles", "Joe <>", "Joe", "", "Joe <>"},
        ParseCase{"OnlyBlanks", " \t ", "", "", ""},
        ParseCase{"NonAsciiNameIsQuoted", "\xD5\xC5\xC8\xFD <z@example.com>", "\xD5\xC5\xC8\xFD", "z@example.com",
                  "\"\xD5\xC5\xC8\xFD\" <z@example.com>"},
        ParseCase{"TextAfterClosedAngleDropped", "Joe <joe@example.com> extra", "Joe", "joe@example.com",
                  "Joe <joe@example.com>"},
        ParseCase{"UnclosedQuoteKeepsNothingAfterIt", "\"Joe <joe@example.com>", "", "", ""}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.label); });

// '<' ends the name, '|' becomes the address and '>' closes it. Text after '>' is normally
// dropped, but the '@' found there raises the error.
TEST(AddressParseError, AddressLineFailsWithTheSystemText) {
  TEMailAddressItem item;
  try {
    item.SetText("Joe Bloggs<|>joe@example.com");
    FAIL() << "no exception";
  } catch (const EEmailParseError& e) {
    EXPECT_STREQ(e.what(), "@ Outside address");
  }
  // What was read before the fault stays.
  EXPECT_EQ(item.Name(), "Joe Bloggs");
  EXPECT_EQ(item.Address(), "|");
}

TEST(AddressParseError, IsAMailException) {
  TEMailAddressItem item;
  // An '@' after a closed angle address throws here too, and the throw is caught as
  // EMailException.
  EXPECT_THROW(item.SetText("<a@b.c> d@e.f"), EMailException);
}

struct TextCase {
  const char* label;
  std::string name;
  std::string address;
  std::string text;
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }
};

class AddressText : public testing::TestWithParam<TextCase> {};

TEST_P(AddressText, ReadsFromFields) {
  const TextCase& c = GetParam();
  EXPECT_EQ(TEMailAddressItem(c.address, c.name).Text(), c.text);
}

// A name is left bare only if it is made of atom characters; a dot forces quotes. A name equal to
// the address, ignoring case, collapses to "<address>", and a name without an address is written
// as "name <>". A user part such as "joe bloggs", or one holding a quote, is quoted and the
// address put in angles.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressText,
    testing::Values(TextCase{"BlankInUserPartIsQuoted", "", "joe bloggs@example.com", "<\"joe bloggs\"@example.com>"},
                    TextCase{"DotInUserPartNeedsNoQuotes", "", "first.last@example.com", "first.last@example.com"},
                    TextCase{"DotBeforeOtherByteStillBare", "", "a.b c@example.com", "a.b c@example.com"},
                    TextCase{"QuoteInUserPartEscaped", "", "a\"b@example.com", "<\"a\\\"b\"@example.com>"},
                    TextCase{"QuoteInNameEscaped", "a\"b", "joe@example.com", "\"a\\\"b\" <joe@example.com>"},
                    TextCase{"NameEqualToAddressUpperCase", "JOE@EXAMPLE.COM", "joe@example.com",
                             "<joe@example.com>"},
                    TextCase{"NameEqualToAddress", "joe@example.com", "joe@example.com", "<joe@example.com>"},
                    TextCase{"NameWithoutAddress", "Joe", "", "Joe <>"},
                    TextCase{"BothEmpty", "", "", ""},
                    TextCase{"NameOfAtomCharactersUnquoted", "O'Brien-Smith", "ob@example.com",
                             "O'Brien-Smith <ob@example.com>"},
                    TextCase{"NameWithDotQuoted", "J. Bloggs", "joe@example.com", "\"J. Bloggs\" <joe@example.com>"},
                    TextCase{"AddressWithoutAt", "", "postmaster", "postmaster"},
                    TextCase{"AddressWithoutAtButBlank", "", "post master", "<\"post master\">"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.label); });

// The split is at the last '@'. With no '@' at all, both parts are empty rather than the whole
// text becoming the user.
TEST(AddressParts, UserAndDomainSplitAtTheLastAt) {
  const TEMailAddressItem twoAts("a@b@example.com", "");
  EXPECT_EQ(twoAts.User(), "a@b");
  EXPECT_EQ(twoAts.Domain(), "example.com");
  const TEMailAddressItem noAt("postmaster", "");
  EXPECT_EQ(noAt.User(), "");
  EXPECT_EQ(noAt.Domain(), "");
}

TEST(AddressItem, AssignCopiesNameAndAddress) {
  TEMailAddressItem target("x@example.com", "X");
  target.Assign(TEMailAddressItem("joe@example.com", "Joe"));
  EXPECT_EQ(target.Address(), "joe@example.com");
  EXPECT_EQ(target.Name(), "Joe");
}

struct ListCase {
  const char* label;
  std::string text;
  std::vector<std::pair<std::string, std::string>> items;  // name, address
  std::string textBack;
  friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.label; }
};

class AddressList : public testing::TestWithParam<ListCase> {};

TEST_P(AddressList, SplitsIntoItemsAndReadsBack) {
  const ListCase& c = GetParam();
  TEMailAddressList list;
  // The stale item shows that SetAddressListText clears the list before parsing.
  list.Add().SetText("stale@example.com");
  list.SetAddressListText(c.text);
  ASSERT_EQ(list.Count(), static_cast<int>(c.items.size()));
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_EQ(list.Item(i).Name(), c.items[static_cast<std::size_t>(i)].first) << "item " << i;
    EXPECT_EQ(list.Item(i).Address(), c.items[static_cast<std::size_t>(i)].second) << "item " << i;
  }
  EXPECT_EQ(list.AddressListText(), c.textBack);
}

// A group name before ':' and the closing ';' are dropped. An entry that reads back empty is
// dropped when a comma follows it, e.g. "<>". A blank alone does not split, so two bare addresses
// become one item whose user part reads back quoted.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressList,
    testing::Values(
        ListCase{"SingleAddress", "  joe@example.com", {{"", "joe@example.com"}}, "joe@example.com"},
        ListCase{"CommaAndBlank",
                 "a@example.com, b@example.org",
                 {{"", "a@example.com"}, {"", "b@example.org"}},
                 "a@example.com, b@example.org"},
        ListCase{"Semicolon",
                 "a@example.com;b@example.org",
                 {{"", "a@example.com"}, {"", "b@example.org"}},
                 "a@example.com, b@example.org"},
        ListCase{"GroupNameDropped",
                 "Friends: a@example.com, b@example.org;",
                 {{"", "a@example.com"}, {"", "b@example.org"}},
                 "a@example.com, b@example.org"},
        ListCase{"EmptyEntriesDropped",
                 ",a@example.com,, ,<>, b@example.org,",
                 {{"", "a@example.com"}, {"", "b@example.org"}},
                 "a@example.com, b@example.org"},
        ListCase{"CommaInsideQuotesAndComment",
                 "\"Bloggs, Joe\" <joe@example.com>, (a, b) c@example.com",
                 {{"Bloggs, Joe", "joe@example.com"}, {"", "c@example.com"}},
                 "\"Bloggs, Joe\" <joe@example.com>, c@example.com"},
        ListCase{"BlankDoesNotSplit",
                 "a@example.com b@example.org",
                 {{"", "a@example.comb@example.org"}},
                 "<\"a@example.comb\"@example.org>"},
        ListCase{"NamesKept",
                 "Joe <joe@example.com>; Ann <ann@example.com>",
                 {{"Joe", "joe@example.com"}, {"Ann", "ann@example.com"}},
                 "Joe <joe@example.com>, Ann <ann@example.com>"},
        ListCase{"EscapedQuoteInsideQuotes",
                 "\"a\\\",b\" <ab@example.com>, c@example.com",
                 {{"a\",b", "ab@example.com"}, {"", "c@example.com"}},
                 "\"a\\\",b\" <ab@example.com>, c@example.com"},
        // Only a comma drops an entry that reads back empty; a semicolon
        // keeps it, and the empty text adds nothing to the list text.
        ListCase{"EmptyAnglesBeforeSemicolonKept",
                 "<>;a@example.com",
                 {{"", ""}, {"", "a@example.com"}},
                 "a@example.com"},
        ListCase{"OnlyBlanks", " \t  ", {}, ""},
        ListCase{"Empty", "", {}, ""}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.label); });

// The first item stays. The failing item stays with what it read before the fault, and the third
// is never parsed, so Count is 2.
TEST(AddressListError, KeepsItemsAddedBeforeTheFaultAndTheFailingOne) {
  TEMailAddressList list;
  EXPECT_THROW(list.SetAddressListText("a@example.com, Joe<|>joe@example.com, b@example.org"), EEmailParseError);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(0).Address(), "a@example.com");
  EXPECT_EQ(list.Item(1).Name(), "Joe");
  EXPECT_EQ(list.Item(1).Address(), "|");
}

TEST(AddressListError, SingleAddressLineWithoutSeparators) {
  TEMailAddressList list;
  EXPECT_THROW(list.SetAddressListText("Joe<|>joe@example.com"), EEmailParseError);
  // Even with no separators, the failing item is added before the throw, giving one item.
  EXPECT_EQ(list.Count(), 1);
}

TEST(AddressListText, ItemsWithEmptyTextStillGetSeparators) {
  TEMailAddressList list;
  list.Add().SetAddress("a@example.com");
  list.Add();
  list.Add().SetAddress("b@example.org");
  // Joining adds ", " after every item but the last, even around an item whose text is empty;
  // parsing, by contrast, drops such entries after a comma.
  EXPECT_EQ(list.AddressListText(), "a@example.com, , b@example.org");
}

TEST(AddressListOps, AddDeleteAssignKeepOrder) {
  TEMailAddressList list;
  list.Add().SetAddress("a@example.com");
  list.Add().SetAddress("b@example.com");
  list.Add().SetAddress("c@example.com");
  list.Delete(1);
  TEMailAddressList copy;
  copy.Assign(list);
  list.Item(0).SetAddress("changed@example.com");
  // Assign copies the items, so changing the original afterwards leaves the copy as it was.
  EXPECT_EQ(copy.AddressListText(), "a@example.com, c@example.com");
  // After one of three items is deleted, index 2 is past the end and throws std::out_of_range.
  EXPECT_THROW(list.Delete(2), std::out_of_range);
}

}  // namespace
}  // namespace mail
