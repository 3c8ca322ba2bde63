/*
 * Tests the platform::ascii helpers for trimming, case folding, case-blind comparison, prefix
 * checks and search. Only bytes up to 0x7F are treated as ASCII, so multi-byte text such as GBK
 * passes through unchanged.
 */
#include "platform/AsciiText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace platform::ascii;

// 张三 in GBK: every byte is above 127, so no helper may touch it.
const std::string kGbkName = "\xD5\xC5\xC8\xFD";

TEST(AsciiText, TrimRemovesEveryByteUpToBlankAndNothingElse) {
  struct Case {
    std::string text;
    std::string_view trimmed, left, right;
  };
  // Trim drops every byte up to and including the blank, such as tab, CR, 0x01, 0x1f and NUL, but
  // not DEL (0x7f). For example, " \t\x01x y\x1f\r " becomes "x y". The three-byte case is built
  // with an explicit length so that its NUL is counted.
  const Case cases[] = {
      {" \t\x01x y\x1f\r ", "x y", "x y\x1f\r ", " \t\x01x y"},
      {" \x7f ", "\x7f", "\x7f ", " \x7f"},
      {std::string("\x20\x10\0", 3), "", "", ""},
      {" " + kGbkName + " ", kGbkName, kGbkName + " ", " " + kGbkName},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.text), c.trimmed) << c.text;
    EXPECT_EQ(TrimLeft(c.text), c.left) << c.text;
    EXPECT_EQ(TrimRight(c.text), c.right) << c.text;
  }
}

TEST(AsciiText, CaseIsFoldedForAsciiLettersOnly) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  // Comparison covers the whole length, so the trailing blank in "autH " makes it differ.
  const Case cases[] = {
      {"Content-Type", "content-TYPE", true},
      {"AUTH", "auth", true},
      {"auth", "autH ", false},
      {"", "", true},
      {"[", "{", false},  // '[' + 32 is '{': only letters fold
      {"@", "`", false},
      {"\xC1", "\xE1", false},  // Latin-1 letters are bytes like any other
      {kGbkName, kGbkName, true},
  };
  for (const Case& c : cases) EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
  EXPECT_EQ(LowerCase("Zh_CN.UTF-8"), "zh_cn.utf-8");
  EXPECT_EQ(UpperCase("auth=login"), "AUTH=LOGIN");
  EXPECT_EQ(UpperCase(kGbkName), kGbkName);
}

TEST(AsciiText, PrefixAndSearchIgnoreCase) {
  EXPECT_TRUE(StartsWithText("File Name=a.udl", "FILE NAME="));
  EXPECT_FALSE(StartsWithText("File", "FILE NAME="));
  EXPECT_TRUE(StartsWithText("x", ""));
  // FindText returns the offset of the first match, here 16. An empty needle gives 0, and a needle
  // longer than the text gives npos.
  EXPECT_EQ(FindText("550 5.7.1 Daily Quota exceeded", "QUOTA"), 16u);
  EXPECT_EQ(FindText("quota", "quotas"), std::string_view::npos);
  EXPECT_EQ(FindText("abc", ""), 0u);
}

}  // namespace
