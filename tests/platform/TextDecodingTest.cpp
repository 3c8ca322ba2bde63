/*
 * Tests how file bytes become UTF-8 and how UTF-8 goes back into the GBK code page. DecodeText
 * gets the GBK page as its fallback and reports the encoding it chose, the UTF-8 text, whether
 * bytes were replaced with U+FFFD and on how many lines. Inputs in GBK are made with the code
 * page's own FromUtf8, and UTF-16 inputs with the local Utf16 helper.
 */
#include "platform/TextDecoding.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::string_literals;

const CodePage& Gbk() { return CodePage::Get(CodePage::Kind::Gbk); }

std::string ToGbk(const std::string& utf8) { return Gbk().FromUtf8(utf8); }

// UTF-16 of an ASCII or BMP text, little or big endian.
std::string Utf16(const std::u16string& text, bool little) {
  std::string bytes;
  for (char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += little ? low : high;
    bytes += little ? high : low;
  }
  return bytes;
}

const std::string kText = "姓名,邮箱\r\n张三,zhangsan@example.com\r\n王小明,w@example.com\n";
const std::u16string kText16 = u"姓名,邮箱\r\n张三,zhangsan@example.com\r\n王小明,w@example.com\n";

struct DecodeCase {
  const char* what;
  std::string bytes;
  std::string encoding;
  std::string utf8;
};

// A BOM is removed from the text yet fixes the reported encoding, GBK is reported as "CP936", and
// an empty input counts as UTF-8.
TEST(DecodeText, EachFormUsersKeepComesOutAsTheSameText) {
  const DecodeCase cases[] = {
      {"UTF-8", kText, "UTF-8", kText},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + kText, "UTF-8", kText},
      {"GBK", ToGbk(kText), "CP936", kText},
      {"GBK, one short line", ToGbk("张三,zhangsan@example.com\r\n"), "CP936", "张三,zhangsan@example.com\r\n"},
      {"GBK, one character", ToGbk("王"), "CP936", "王"},
      {"UTF-16 LE with BOM", "\xFF\xFE" + Utf16(kText16, true), "UTF-16LE", kText},
      {"UTF-16 BE with BOM", "\xFE\xFF" + Utf16(kText16, false), "UTF-16BE", kText},
      {"ASCII", "a@example.com\r\n", "UTF-8", "a@example.com\r\n"},
      {"empty", "", "UTF-8", ""},
      {"LF and CRLF kept as they are", "a\nb\r\nc", "UTF-8", "a\nb\r\nc"},
  };
  for (const DecodeCase& c : cases) {
    const DecodedText text = DecodeText(c.bytes, Gbk());
    EXPECT_EQ(text.encoding, c.encoding) << c.what;
    EXPECT_EQ(text.utf8, c.utf8) << c.what;
    EXPECT_FALSE(text.repaired) << c.what;
  }
}

TEST(DecodeText, OtherDoubleByteFilesAreRecognisedByLibuchardet) {
  // Big5 bytes are mostly valid GBK too: read as GBK they would be garbled.
  const std::string big5 = "\xa9\x6d\xa6\x57,\xb6\x6c\xbd\x63\r\n\xb1\x69\xa4\x54,zhangsan@example.com\r\n"
                           "\xa7\xf5\xa5\x7c,lisi@example.com\r\n";
  const DecodedText text = DecodeText(big5, Gbk());
  // The chosen encoding is named "BIG5", not the GBK fallback.
  EXPECT_EQ(text.encoding, "BIG5");
  EXPECT_EQ(text.utf8, "姓名,郵箱\r\n張三,zhangsan@example.com\r\n李四,lisi@example.com\r\n");
}

TEST(DecodeText, BytesValidNowhereBecomeReplacementCharacters) {
  // 0x81 0x20 is no GBK character, and not UTF-8.
  const DecodedText text = DecodeText("a\x81 b@example.com\r\n"s, Gbk());
  EXPECT_TRUE(text.repaired);
  EXPECT_NE(text.utf8.find("\xEF\xBF\xBD"), std::string::npos);
  EXPECT_NE(text.utf8.find("b@example.com"), std::string::npos);
}

// A few bytes that do not belong keep the file in its encoding: only their
// lines get U+FFFD, and each such line is counted once.
struct RepairCase {
  const char* what;
  std::string bytes;
  std::string encoding;
  std::string utf8;
  size_t repairedLines;
};

// repairedLines counts lines, not bytes: the second case replaces three bytes on two lines and
// counts 2, and a bad GBK pair gives two U+FFFD on one line.
TEST(DecodeText, AFewBadBytesKeepTheFileInItsEncoding) {
  const std::string bad = "\xEF\xBF\xBD";
  const RepairCase cases[] = {
      {"UTF-8 with one Latin-1 byte", "姓名,邮箱\r\n张三,zs@example.com\r\nJos\xE9,jose@example.com\r\n李四,ls@example.com\n",
       "UTF-8", "姓名,邮箱\r\n张三,zs@example.com\r\nJos" + bad + ",jose@example.com\r\n李四,ls@example.com\n", 1},
      {"UTF-8, two bad bytes on one line and one on another",
       "张三\xE9\xE9,a@x.cn\n李四,b@x.cn\n王五\xFC,c@x.cn\n", "UTF-8",
       "张三" + bad + bad + ",a@x.cn\n李四,b@x.cn\n王五" + bad + ",c@x.cn\n", 2},
      {"GBK with one bad pair",
       ToGbk("姓名,邮箱\r\n张三,zs@example.com\r\n") + "\xFF\xFF,bad@example.com\r\n" +
           ToGbk("李四,ls@example.com\r\n王小明,w@example.com\r\n"),
       "CP936",
       "姓名,邮箱\r\n张三,zs@example.com\r\n" + bad + bad + ",bad@example.com\r\n李四,ls@example.com\r\n王小明,w@example.com\r\n",
       1},
      {"a bad byte on the first line, before any break", "Jos\xE9 张三李四\n", "UTF-8", "Jos" + bad + " 张三李四\n", 1},
  };
  for (const RepairCase& c : cases) {
    const DecodedText text = DecodeText(c.bytes, Gbk());
    EXPECT_EQ(text.encoding, c.encoding) << c.what;
    EXPECT_EQ(text.utf8, c.utf8) << c.what;
    EXPECT_TRUE(text.repaired) << c.what;
    EXPECT_EQ(text.repairedLines, c.repairedLines) << c.what;
  }
}

TEST(IsValidUtf8, RejectsWhatIsNotUtf8) {
  const std::pair<std::string, bool> cases[] = {
      {"plain ascii, longer than eight bytes", true},
      {"张三", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xE5\xBC", false},          // cut off
      {"abcdefgh\xFF", false},
      {ToGbk("张三"), false},
  };
  // The last case holds only GBK bytes, which must not pass as UTF-8.
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(IsValidUtf8(bytes), valid) << bytes;
}

TEST(FileTextToCodePage, GivesCodePageBytesOrNamesTheCharacterThatDoesNotFit) {
  // UTF-8 input and input already in GBK both come out as the same GBK bytes.
  EXPECT_EQ(FileTextToCodePage("<p>张三</p>", Gbk()), ToGbk("<p>张三</p>"));
  EXPECT_EQ(FileTextToCodePage(ToGbk("<p>张三</p>"), Gbk()), ToGbk("<p>张三</p>"));
  try {
    FileTextToCodePage("smile \xF0\x9F\x98\x80", Gbk());
    FAIL() << "no error";
  } catch (const CodePageError& e) {
    // The error message names the character that has no GBK form, along with the fixed text
    // checked next.
    EXPECT_NE(std::string(e.what()).find("\xF0\x9F\x98\x80"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("无法用本机的代码页"), std::string::npos) << e.what();
  }
}

TEST(CodePageEncoder, ReplacesWhatDoesNotFitAndSaysSo) {
  CodePageEncoder encoder(Gbk());
  std::string out;
  EXPECT_TRUE(encoder.Append("张三 ", out));
  // A character that does not fit is written as '?' and Append returns false, and later calls keep
  // adding to the same output.
  EXPECT_FALSE(encoder.Append("a\xF0\x9F\x98\x80" "b", out));
  EXPECT_TRUE(encoder.Append("李", out));
  EXPECT_EQ(out, ToGbk("张三 ") + "a?b" + ToGbk("李"));
}

}  // namespace
}  // namespace platform
