/*
 * Tests turning header values into encoded words, and then checks folding, detection of existing
 * encoded words, address formatting and the per-language charset choice. Each fixture or test
 * installs a system locale with ScopedSystem for its lifetime, because character boundaries and
 * the default charset follow it. Gbk builds byte-exact GBK input from UTF-8 literals. DecodeWords
 * turns folded encoded words back into raw bytes, so the long cases compare payloads instead of
 * only Base64 text. The 'B' cases use GB2312 under a Chinese system, and the 'Q' cases use
 * ISO-8859-1 under English.
 */
#include "mail/HeaderEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/Base64.h"
#include "mail/HeaderList.h"
#include "platform/System.h"

namespace mail {
namespace {

using platform::CodePage;
using platform::LocaleId;
using platform::ScopedSystem;

// The reinterpret_cast only lets the char8_t data of the literal be read as char bytes for
// FromUtf8. The result is the GBK byte string that the encoder receives.
std::string Gbk(std::u8string_view utf8) {
  return CodePage::Get(CodePage::Kind::Gbk)
      .FromUtf8(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

// kBegin and kEnd are the fixed prefix and suffix of every word made with letter 'B' and charset
// "GB2312". DecodeWords strips them by length.
constexpr std::string_view kBegin = "=?GB2312?B?";
constexpr std::string_view kEnd = "?=";

// The payloads of the encoded words of a folded line, decoded; fails the
// test when a line is not exactly one encoded word.
std::vector<std::string> DecodeWords(const std::vector<std::string>& lines) {
  std::vector<std::string> decoded;
  for (const std::string& line : lines) {
    std::string_view word(line);
    // Continuation lines produced by folding start with one blank and the first line does not, so
    // at most one blank is removed.
    if (!word.empty() && word[0] == ' ') word.remove_prefix(1);
    // EXPECT is used rather than ASSERT, so a bad line is reported with its text and the loop goes
    // on to the next line.
    EXPECT_TRUE(word.starts_with(kBegin) && word.ends_with(kEnd)) << line;
    // For " =?GB2312?B?1tDOxA==?=", the blank is removed first and 21 characters remain.
    // substr(11, 21 - 11 - 2) keeps the 8 Base64 characters.
    word = word.substr(kBegin.size(), word.size() - kBegin.size() - kEnd.size());
    decoded.push_back(DecodeBase64(word));
  }
  return decoded;
}

class ChineseHeaders : public testing::Test {
 protected:
  // The specials are empty by default, so punctuation alone never forces a word into an encoded
  // word. SpecialsMakeAWordNeedEncoding shows the difference.
  std::string Encode(std::string_view value, std::string_view specials = "") {
    return EncodeHeaderValue(value, specials, 'B', TTransfer::bit8, "GB2312");
  }
  // SubjectLines stores the encoded value through SetHeaderValue and reads the lines back, so the
  // result shows the folding that the header list applies, not just the encoder's output.
  std::vector<std::string> SubjectLines(std::string_view value) {
    THeaderList headers;
    headers.SetHeaderValue("Subject", Encode(value));
    return headers.Lines();
  }

  // system_ is declared before poem_, so the Chinese locale is already installed when poem_ is
  // converted.
  ScopedSystem system_{ScopedSystem::SimplifiedChinese()};
  // poem_ holds 30 characters of two GBK bytes each, 60 bytes in all. Offsets that are even
  // numbers therefore always cut between characters.
  const std::string poem_ = Gbk(u8"春眠不觉晓处处闻啼鸟夜来风雨声花落知多少床前明月光疑是地上霜");
};

TEST_F(ChineseHeaders, PlainAsciiSubjectUnchanged) {
  EXPECT_EQ(SubjectLines("Monthly news, issue 7"), std::vector<std::string>{"Subject: Monthly news, issue 7"});
}

TEST_F(ChineseHeaders, TwoCharactersGiveOneShortWord) {
  EXPECT_EQ(SubjectLines(Gbk(u8"中文")), std::vector<std::string>{"Subject: =?GB2312?B?1tDOxA==?="});
}

TEST_F(ChineseHeaders, TwentyTwoCharactersFillOneWordWithoutSplitting) {
  const std::string value = poem_.substr(0, 44);
  const std::string encoded = Encode(value);
  // 44 bytes give 44 / 3 rounded up = 15 Base64 groups, which is 60 characters. The word is 11 +
  // 60 + 2 = 73 long and needs no fold.
  EXPECT_EQ(encoded.size(), kBegin.size() + 60 + kEnd.size());
  EXPECT_EQ(encoded.find("\r\n"), std::string::npos);
  EXPECT_EQ(DecodeWords({encoded}), std::vector<std::string>{value});
}

// All 60 bytes cannot fit in one word, so the first word takes 44 bytes (60 Base64 characters) and
// the second takes the remaining 16 (24 characters). Because the whole value is too long for the
// "Subject:" line, the name stands alone on the first line.
TEST_F(ChineseHeaders, ThirtyCharactersFoldIntoThreeLines) {
  const std::vector<std::string> lines = SubjectLines(poem_);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Subject:");
  EXPECT_EQ(lines[1], " =?GB2312?B?tLrD37K7vvXP/rSmtKbOxczkxPHSucC0t+fT6sn5u6jC5NaqtuDJ2bSyx7A=?=");
  EXPECT_EQ(lines[2], " =?GB2312?B?w/fUwrni0snKx7XYyc/Lqg==?=");
  const std::vector<std::string> words = DecodeWords({lines[1], lines[2]});
  EXPECT_EQ(words[0], poem_.substr(0, 44));
  EXPECT_EQ(words[1], poem_.substr(44));
}

// The letter makes the value odd-length: 1 + 44 = 45 bytes exactly fill 15 groups with no padding.
// That makes a 73-character word, and a 16th group would reach 77. The 23rd character therefore
// starts the second word.
TEST_F(ChineseHeaders, LetterThenTwentyThreeCharactersFillsFortyFiveBytes) {
  const std::string value = "a" + poem_.substr(0, 46);
  const std::string encoded = Encode(value);
  EXPECT_EQ(encoded,
            "=?GB2312?B?YbS6w9+yu771z/60prSmzsXM5MTx0rnAtLfn0+rJ+buowuTWqrbgydm0ssew?=\r\n"
            " =?GB2312?B?w/c=?=");
}

TEST_F(ChineseHeaders, CharacterAcrossTheByteLimitMovesToTheNextWord) {
  // Two letters put every character one byte later: the 23rd character
  // would end on byte 46, so the first word stops at 44 bytes.
  const std::string value = "ab" + poem_.substr(0, 46);
  // FoldHeaderLine splits the encoded value at each CRLF-blank, so DecodeWords receives one
  // encoded word per line.
  const std::vector<std::string> words = DecodeWords(THeaderList().FoldHeaderLine(Encode(value)));
  ASSERT_EQ(words.size(), 2u);
  // With "ab" in front, the bytes at positions 45 and 46 form one character. Cutting at the
  // 45-byte limit would halve it, so the first word ends after 44 bytes.
  EXPECT_EQ(words[0], value.substr(0, 44));
  EXPECT_EQ(words[1], value.substr(44));
}

// PrintTo prints only the label, so a failing case is named by its label rather than by raw GBK
// bytes.
struct MixedCase {
  const char* label;
  std::u8string value;
  std::string expected;
  friend void PrintTo(const MixedCase& c, std::ostream* os) { *os << c.label; }
};

class ChineseMixed : public ChineseHeaders, public testing::WithParamInterface<MixedCase> {};

// The value is converted to GBK first, so each expected string is the Base64 of GBK bytes.
TEST_P(ChineseMixed, EncodesOnlyTheWordsThatNeedIt) { EXPECT_EQ(Encode(Gbk(GetParam().value)), GetParam().expected); }

// An ASCII word between two encoded words stays plain. A lone blank between two encoded runs goes
// inside a single word, because RFC 2047 decoders drop whitespace between adjacent encoded words.
// Leading and trailing whitespace stays outside. A word that mixes ASCII and non-ASCII is encoded
// whole, and an empty value gives an empty result.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChineseMixed,
    testing::Values(
        MixedCase{"AsciiWordBetweenStaysPlain", u8"中文 abc 测试", "=?GB2312?B?1tDOxA==?= abc =?GB2312?B?suLK1A==?="},
        MixedCase{"BlankBetweenTwoEncodedWordsEncoded", u8"中文 测试", "=?GB2312?B?1tDOxCCy4srU?="},
        MixedCase{"OuterWhitespaceStaysOutside", u8"  中文\t", "  =?GB2312?B?1tDOxA==?=\t"},
        MixedCase{"MixedWordEncodedWhole", u8"Re:测试", "=?GB2312?B?UmU6suLK1A==?="},
        MixedCase{"Empty", u8"", ""}),
    [](const testing::TestParamInfo<MixedCase>& info) { return std::string(info.param.label); });

TEST_F(ChineseHeaders, SpecialsMakeAWordNeedEncoding) {
  EXPECT_EQ(Encode("a,b c", ""), "a,b c");
  // With "," as a special, "a,b" must be encoded, while "c" next to it has no special and stays
  // plain.
  EXPECT_EQ(Encode("a,b c", ","), "=?GB2312?B?YSxi?= c");
}

TEST_F(ChineseHeaders, LetterEightLeavesTheValueAlone) {
  const std::string value = Gbk(u8"中文 subject");
  // Letter '8' returns the value byte for byte, even with non-ASCII bytes and address specials
  // present.
  EXPECT_EQ(EncodeHeaderValue(value, AddressSpecials, '8', TTransfer::bit8, "GB2312"), value);
}

class LatinHeaders : public testing::Test {
 protected:
  static std::string Encode(std::string_view value) {
    return EncodeHeaderValue(value, "", 'Q', TTransfer::bit8, "ISO-8859-1");
  }
  // The English locale makes every byte a character of its own, unlike the double-byte rules of
  // the Chinese fixtures.
  ScopedSystem system_{LocaleId{LocaleId::kEnglish, 1}};
};

TEST_F(LatinHeaders, QuotedPrintableWords) {
  // In Q words a blank becomes '_', and '=', '?', '_' and 0x7F are written as hex escapes.
  // "caf\xE9 cr\xE8me" forms one run because both words need encoding. The tab before plain "z"
  // stays outside the word, while the tab between two words that both need encoding is encoded as
  // =09.
  EXPECT_EQ(Encode("caf\xE9 cr\xE8me au_lait=?"), "=?ISO-8859-1?Q?caf=E9_cr=E8me?= au_lait=?");
  EXPECT_EQ(Encode("x\xE9=?_\x7F\tz"), "=?ISO-8859-1?Q?x=E9=3D=3F=5F=7F?=\tz");
  EXPECT_EQ(Encode("\xE9\tb\xFF"), "=?ISO-8859-1?Q?=E9=09b=FF?=");
}

TEST_F(LatinHeaders, LongRunSplitsBeforePassingSeventyFive) {
  const std::string nineteen = [] {
    std::string s;
    for (int i = 0; i < 19; ++i) s += "=E9";
    return s;
  }();
  // Each byte costs three characters. With 15 for "=?ISO-8859-1?Q?", 19 escapes make 15 + 57 + 2 =
  // 74, and a 20th escape would make 77, so the last byte opens a second word.
  EXPECT_EQ(Encode(std::string(20, '\xE9')),
            "=?ISO-8859-1?Q?" + nineteen + "?=\r\n =?ISO-8859-1?Q?=E9?=");
}

TEST_F(LatinHeaders, ValueHoldingAnEncodedWordIsEncodedAgain) {
  // Text that already forms an encoded word is encoded again, its '=' and '?' escaped, so a
  // decoder shows the literal text and does not decode it a second time.
  EXPECT_EQ(Encode("Re: =?ISO-8859-1?Q?caf=E9?="), "Re: =?ISO-8859-1?Q?=3D=3FISO-8859-1=3FQ=3Fcaf=3DE9=3F=3D?=");
  // With a blank inside it is no encoded word, so "=" needs nothing.
  EXPECT_EQ(Encode("Re: =?ISO-8859-1?Q?caf =E9?="), "Re: =?ISO-8859-1?Q?caf =E9?=");
}

struct EncodedWordCase {
  const char* label;
  std::string value;
  bool contains;
  friend void PrintTo(const EncodedWordCase& c, std::ostream* os) { *os << c.label; }
};

class EncodedWordDetection : public testing::TestWithParam<EncodedWordCase> {};

TEST_P(EncodedWordDetection, Answers) { EXPECT_EQ(ContainsEncodedWord(GetParam().value), GetParam().contains); }

// Only some charsets make a match. A GB2312 word counts for nothing, and a utf-8 word alone does
// not count either, though a later ISO word in the same value does. A blank inside the word, a
// missing "?=" or a missing encoding letter each rule the candidate out.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodedWordDetection,
    testing::Values(EncodedWordCase{"IsoQ", "=?ISO-8859-1?Q?caf=E9?=", true},
                    EncodedWordCase{"LowerCaseCharsetAndLetter", "=?iso-8859-2?q?x?=", true},
                    EncodedWordCase{"WindowsB", "=?windows-1252?B?QQ==?=", true},
                    EncodedWordCase{"Koi8", "=?KOI8-R?B?QQ==?=", true},
                    EncodedWordCase{"AmidText", "Re: =?ISO-8859-1?Q?a?= again", true},
                    EncodedWordCase{"SecondCandidateCounts", "=?utf-8?Q?a?= =?ISO-8859-1?Q?b?=", true},
                    EncodedWordCase{"OtherCharset", "=?GB2312?B?1tDOxA==?=", false},
                    EncodedWordCase{"BlankInside", "=?ISO-8859-1?Q?caf =E9?=", false},
                    EncodedWordCase{"Unterminated", "=?ISO-8859-1?Q?caf", false},
                    EncodedWordCase{"NoLetter", "=?ISO-8859-1?caf?=", false},
                    EncodedWordCase{"Plain", "hello = world?", false},
                    EncodedWordCase{"NulByte", std::string("a\0b", 3), true},
                    EncodedWordCase{"Empty", "", false}),
    [](const testing::TestParamInfo<EncodedWordCase>& info) { return std::string(info.param.label); });

struct AddressFormatCase {
  const char* label;
  std::u8string name;
  std::string address;
  bool useAddressForName;
  std::string expected;
  friend void PrintTo(const AddressFormatCase& c, std::ostream* os) { *os << c.label; }
};

class AddressForHeader : public ChineseHeaders, public testing::WithParamInterface<AddressFormatCase> {};

TEST_P(AddressForHeader, Formats) {
  const AddressFormatCase& c = GetParam();
  // TEMailAddressItem takes the address first and the name second. The name is converted to GBK so
  // that the Chinese cases encode.
  TEMailAddressItem item(c.address, Gbk(c.name));
  EXPECT_EQ(FormatAddressForHeader(item, 'B', TTransfer::bit8, "GB2312", c.useAddressForName), c.expected);
}

// A plain ASCII name is quoted, with '"' and '\' escaped by a backslash. With no name the bare
// address is written, unless useAddressForName copies the address in as the name. Parentheses make
// "(Sales)" need encoding, so it joins the encoded run together with its blank. A plain "Sales"
// stays unencoded.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressForHeader,
    testing::Values(
        AddressFormatCase{"AsciiNameQuoted", u8"Joe Bloggs", "joe@example.com", false,
                          "\"Joe Bloggs\" <joe@example.com>"},
        AddressFormatCase{"QuoteAndBackslashEscaped", u8"a\"b\\c", "joe@example.com", false,
                          "\"a\\\"b\\\\c\" <joe@example.com>"},
        AddressFormatCase{"NoNameBareAddress", u8"", "joe@example.com", false, "joe@example.com"},
        AddressFormatCase{"NoNameUsesAddress", u8"", "joe@example.com", true,
                          "\"joe@example.com\" <joe@example.com>"},
        AddressFormatCase{"BothEmpty", u8"", "", true, ""},
        AddressFormatCase{"ChineseNameEncoded", u8"张三", "z@example.com", false,
                          "=?GB2312?B?1cXI/Q==?= <z@example.com>"},
        AddressFormatCase{"ParenthesisedWordJoinsTheRun", u8"张三 (Sales)", "z@example.com", false,
                          "=?GB2312?B?1cXI/SAoU2FsZXMp?= <z@example.com>"},
        AddressFormatCase{"AsciiWordAfterChineseStaysPlain", u8"张三 Sales", "z@example.com", false,
                          "=?GB2312?B?1cXI/Q==?= Sales <z@example.com>"}),
    [](const testing::TestParamInfo<AddressFormatCase>& info) { return std::string(info.param.label); });

TEST_F(ChineseHeaders, UseAddressForNameChangesTheItem) {
  TEMailAddressItem item("joe@example.com", "");
  // The item is passed by non-const reference, and useAddressForName writes the address into its
  // name as a lasting side effect.
  FormatAddressForHeader(item, 'B', TTransfer::bit8, "GB2312", true);
  EXPECT_EQ(item.Name(), "joe@example.com");
}

TEST_F(ChineseHeaders, AddressListJoinedByCommaAndBlank) {
  TEMailAddressList list;
  // An empty list gives an empty string. Items are joined by ", " with no separator after the last
  // one.
  EXPECT_EQ(FormatAddressListForHeader(list, 'B', TTransfer::bit8, "GB2312", false), "");
  list.Add() = TEMailAddressItem("z@example.com", Gbk(u8"张三"));
  list.Add() = TEMailAddressItem("joe@example.com", "");
  EXPECT_EQ(FormatAddressListForHeader(list, 'B', TTransfer::bit8, "GB2312", false),
            "=?GB2312?B?1cXI/Q==?= <z@example.com>, joe@example.com");
}

struct ChoiceCase {
  const char* label;
  LocaleId language;
  TTransfer transfer;
  char letter;
  std::string charset;
  friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.label; }
};

class HeaderEncodingChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(HeaderEncodingChoice, FollowsTheLanguage) {
  const ChoiceCase& c = GetParam();
  ScopedSystem system(c.language);
  // Passing no callback leaves the choice to the scoped language alone.
  const THeaderEncodingChoice choice = SelectHeaderEncoding(nullptr);
  EXPECT_EQ(choice.transfer, c.transfer);
  EXPECT_EQ(choice.letter, c.letter);
  EXPECT_EQ(choice.charset, c.charset);
}

// Japanese is the only case here with a transfer other than bit8. The English case and the raw
// 0x07 id both get 'Q' with ISO-8859-1.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderEncodingChoice,
    testing::Values(
        ChoiceCase{"SimplifiedChinese", ScopedSystem::SimplifiedChinese(), TTransfer::bit8, 'B', "GB2312"},
        ChoiceCase{"TraditionalChinese", LocaleId{LocaleId::kChinese, 0x01}, TTransfer::bit8, 'B', "Big5"},
        ChoiceCase{"Japanese", LocaleId{LocaleId::kJapanese, 0x01}, TTransfer::iso2022jp, 'B', "ISO-2022-JP"},
        ChoiceCase{"Korean", LocaleId{LocaleId::kKorean, 0x01}, TTransfer::bit8, 'B', "csEUCKR"},
        ChoiceCase{"Russian", LocaleId{LocaleId::kRussian, 0x01}, TTransfer::bit8, 'B', "KOI8-R"},
        ChoiceCase{"Ukrainian", LocaleId{LocaleId::kUkrainian, 0x01}, TTransfer::bit8, 'B', "windows-1251"},
        ChoiceCase{"English", LocaleId{LocaleId::kEnglish, 0x01}, TTransfer::bit8, 'Q', "ISO-8859-1"},
        ChoiceCase{"German", LocaleId{0x07, 0x01}, TTransfer::bit8, 'Q', "ISO-8859-1"}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.label); });

TEST(HeaderEncodingChoiceCallback, HasTheLastWord) {
  ScopedSystem system(ScopedSystem::SimplifiedChinese());
  // The callback runs after the language default has been filled in, since it sees "GB2312".
  // Whatever it writes into the three references is returned unchanged.
  const THeaderEncodingChoice choice =
      SelectHeaderEncoding([](TTransfer& transfer, char& letter, std::string& charset) {
        EXPECT_EQ(charset, "GB2312");
        transfer = TTransfer::bit7;
        letter = '8';
        charset = "UTF-8";
      });
  EXPECT_EQ(choice.transfer, TTransfer::bit7);
  EXPECT_EQ(choice.letter, '8');
  EXPECT_EQ(choice.charset, "UTF-8");
}

TEST(JapaneseHeaders, ShiftJisIsConvertedBeforeEncoding) {
  ScopedSystem system(LocaleId{LocaleId::kJapanese, 0x01});
  const std::string nihon = "\x93\xFA\x96\x7B";  // 日本 in Shift_JIS
  // The Shift_JIS bytes are converted to the ISO-2022-JP form, escape sequences included, before
  // Base64. The plain " mail" stays outside the word.
  EXPECT_EQ(EncodeHeaderValue(nihon + " mail", "", 'B', TTransfer::iso2022jp, "ISO-2022-JP"),
            "=?ISO-2022-JP?B?" + EncodeBase64("\x1B$BF|K\\\x1B(B") + "?= mail");
}

// A charset name too long for even one group of three bytes per word
// still gets one group per word, and characters stay whole.
TEST(LongCharsetName, StillMakesProgress) {
  ScopedSystem system(ScopedSystem::SimplifiedChinese());
  const std::string charset(80, 'x');
  // The prefix alone is 86 characters, so no word can fit under 75. The result still carries two
  // bytes per word: one 3-byte group would cut across the second character.
  const std::string encoded = EncodeHeaderValue("\xD6\xD0\xCE\xC4", "", 'B', TTransfer::bit8, charset);
  const std::string begin = "=?" + charset + "?B?";
  EXPECT_EQ(encoded, begin + "1tA=?=\r\n " + begin + "zsQ=?=");
}

TEST(LongCharsetName, QuotedPrintableWordsAreNeverEmpty) {
  ScopedSystem system(LocaleId{LocaleId::kEnglish, 1});
  const std::string charset(70, 'x');
  const std::string begin = "=?" + charset + "?Q?";
  // "=?" plus 70 plus "?Q?" is already 75 characters, yet each word still carries one escaped
  // byte, so the loop always moves forward.
  EXPECT_EQ(EncodeHeaderValue("\xE9\xE8", "", 'Q', TTransfer::bit8, charset),
            begin + "=E9?=\r\n " + begin + "=E8?=");
}

}  // namespace
}  // namespace mail
