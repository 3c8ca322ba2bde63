/*
 * Checks how the text of the server field is split into a host and an optional port, which texts
 * are refused and with what Chinese message, how the security keyword reads back, and that the
 * provider presets agree with the security they use. Good and bad addresses are parameterised
 * cases: each names the input text and what it must produce, and the case name becomes the test's
 * name. Refused cases give only a fragment that the error message must contain, not the whole
 * message.
 */
#include "campaign/ServerAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "campaign/ConnectionSettings.h"
#include "app/ProviderPresets.h"

namespace {

struct AddressCase {
  const char* name;
  const char* text;
  const char* host;
  // Empty when the text carries no port, so a case can tell "no port given" apart from any port
  // number.
  std::optional<int> port;
  // Makes gtest print just the case name when a case fails, instead of the raw bytes of the
  // struct.
  friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
};

class ServerAddressParse : public testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressParse, SplitsHostAndPort) {
  const campaign::ServerAddress address = campaign::ParseServerAddress(GetParam().text);
  ASSERT_TRUE(address.Ok()) << address.error;
  EXPECT_EQ(address.host, GetParam().host);
  EXPECT_EQ(address.port, GetParam().port);
}

// The name generator turns each case name into the test name's suffix, so every name here must be
// unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerAddressParse,
    testing::Values(AddressCase{"Empty", "", "", std::nullopt},
                    AddressCase{"NameOnly", "smtp.qq.com", "smtp.qq.com", std::nullopt},
                    AddressCase{"NameAndPort", "smtp.qq.com:465", "smtp.qq.com", 465},
                    AddressCase{"BlanksAround", " \tsmtp.163.com:25 ", "smtp.163.com", 25},
                    AddressCase{"Ipv4AndPort", "192.0.2.1:2525", "192.0.2.1", 2525},
                    AddressCase{"BracketedIpv6AndPort", "[::1]:587", "::1", 587},
                    AddressCase{"BracketedIpv6", "[2001:db8::25]", "2001:db8::25", std::nullopt},
                    AddressCase{"BareIpv6IsAllHost", "2001:db8::25", "2001:db8::25", std::nullopt},
                    AddressCase{"HighestPort", "h:65535", "h", 65535},
                    AddressCase{"LeadingZeros", "h:00025", "h", 25}),
    [](const testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

struct BadAddressCase {
  const char* name;
  const char* text;
  // Must appear in the error message as a substring, so a wording change there breaks these cases.
  const char* saying;  // part of the Chinese message
  friend void PrintTo(const BadAddressCase& c, std::ostream* os) { *os << c.name; }
};

class ServerAddressRefuse : public testing::TestWithParam<BadAddressCase> {};

TEST_P(ServerAddressRefuse, ExplainsWhatIsWrongInChinese) {
  const campaign::ServerAddress address = campaign::ParseServerAddress(GetParam().text);
  EXPECT_FALSE(address.Ok());
  EXPECT_NE(address.error.find(GetParam().saying), std::string::npos) << address.error;
  // A refused address also leaves the host empty, so a caller cannot go on with half of a bad
  // address.
  EXPECT_TRUE(address.host.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerAddressRefuse,
    testing::Values(BadAddressCase{"PortZero", "h:0", "1 到 65535"},
                    BadAddressCase{"PortTooLarge", "h:65536", "1 到 65535"},
                    BadAddressCase{"PortFarTooLarge", "h:99999999999", "1 到 65535"},
                    BadAddressCase{"PortNotANumber", "h:smtp", "端口“smtp”无效"},
                    BadAddressCase{"SignedPort", "h:+25", "端口“+25”无效"},
                    BadAddressCase{"ColonWithoutPort", "smtp.qq.com:", "缺少端口号"},
                    BadAddressCase{"PortWithoutHost", ":25", "缺少服务器地址"},
                    BadAddressCase{"UnclosedBracket", "[::1:25", "缺少“]”"},
                    BadAddressCase{"EmptyBrackets", "[]:25", "缺少服务器地址"},
                    BadAddressCase{"JunkAfterBracket", "[::1]x25", "只能是“:端口”"},
                    BadAddressCase{"BadPortAfterBracket", "[::1]:0", "1 到 65535"}),
    [](const testing::TestParamInfo<BadAddressCase>& info) { return std::string(info.param.name); });

TEST(SecurityKeyword, RoundTripsAndReadsAnyCase) {
  for (campaign::Security s : {campaign::Security::None, campaign::Security::StartTls, campaign::Security::Ssl}) {
    EXPECT_EQ(campaign::SecurityFromKeyword(campaign::SecurityKeyword(s)), s);
  }
  // Blanks around the keyword are trimmed and case is ignored; "TLS" is not one of the keywords,
  // and neither is an empty text.
  EXPECT_EQ(campaign::SecurityFromKeyword(" starttls "), campaign::Security::StartTls);
  EXPECT_EQ(campaign::SecurityFromKeyword("TLS"), std::nullopt);
  EXPECT_EQ(campaign::SecurityFromKeyword(""), std::nullopt);
}

TEST(ProviderPresets, EveryPresetUsesItsSecuritysUsualPortAndIsFoundByItsServer) {
  for (const app::ProviderPreset& preset : app::ProviderPresets()) {
    EXPECT_EQ(preset.port, campaign::StandardPort(preset.security)) << preset.name;
    // Compares addresses, so the lookup must return an element of the same list that
    // ProviderPresets gives, not a copy.
    EXPECT_EQ(app::FindProviderByHost(preset.host), &preset) << preset.name;
  }
  // The host lookup ignores case, and it matches the whole host: a host that only begins with a
  // preset's host finds nothing.
  EXPECT_EQ(app::FindProviderByHost("SMTP.QQ.COM")->host, std::string("smtp.qq.com"));
  EXPECT_EQ(app::FindProviderByHost("smtp.qq.com.evil.example"), nullptr);
}

}  // namespace
