/*
 * Checks the base64 encoder and decoder against fixed vectors, running each vector in both
 * directions. It also checks that the decoder skips whitespace, that all 256 byte values
 * round-trip, and that malformed text throws EMailException. Each parameterized case carries a
 * label that both PrintTo and the name generator use, so a failing case is reported by its label
 * rather than by its raw bytes.
 */
#include "mail/Base64.h"

#include <gtest/gtest.h>

#include <string>

#include "mail/MailException.h"

namespace mail {
namespace {

struct Base64Case {
  const char* label;
  std::string bytes;
  std::string text;
  friend void PrintTo(const Base64Case& c, std::ostream* os) { *os << c.label; }
};

class Base64Both : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64Both, EncodesAndDecodes) {
  EXPECT_EQ(EncodeBase64(GetParam().bytes), GetParam().text);
  EXPECT_EQ(DecodeBase64(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64Both,
                         testing::Values(Base64Case{"Empty", "", ""}, Base64Case{"OneByte", "f", "Zg=="},
                                         Base64Case{"TwoBytes", "fo", "Zm8="}, Base64Case{"ThreeBytes", "foo", "Zm9v"},
                                         Base64Case{"FourBytes", "foob", "Zm9vYg=="},
                                         Base64Case{"FiveBytes", "fooba", "Zm9vYmE="},
                                         Base64Case{"SixBytes", "foobar", "Zm9vYmFy"},
                                         Base64Case{"HighBytesUseThePlusAndSlash", "\xFB\xEF\xFF", "++//"},
                                         Base64Case{"NulBytes", std::string("\0\0\0\0", 4), "AAAAAA=="}),
                         [](const testing::TestParamInfo<Base64Case>& info) { return std::string(info.param.label); });

// Blanks, CR LF and tabs are skipped anywhere, even between the last group's data and its padding.
TEST(Base64Decode, SkipsWhitespace) { EXPECT_EQ(DecodeBase64(" Zm9v\r\nYmE =\t"), "fooba"); }

TEST(Base64Decode, EveryByteValueRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(DecodeBase64(EncodeBase64(all)), all);
}

class Base64Bad : public testing::TestWithParam<const char*> {};

TEST_P(Base64Bad, Throws) { EXPECT_THROW(DecodeBase64(GetParam()), EMailException); }

// Each string breaks the format differently: a length that is not a multiple of four, padding that
// starts too early, comes in the middle, runs too long or is followed by data, or a byte outside
// the alphabet.
INSTANTIATE_TEST_SUITE_P(Cases, Base64Bad,
                         testing::Values("Zm9", "Z", "Zg=", "Z===", "=Zg=", "Zg==Zg==", "Zm9v*", "Zm\x80v",
                                         "Zm9vY-==", "Zm9v====", "Zg=x"));

}  // namespace
}  // namespace mail
