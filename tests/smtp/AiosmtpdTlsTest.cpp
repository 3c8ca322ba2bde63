// Against a real SMTP server with TLS: Debian's aiosmtpd with STARTTLS or
// TLS from the first byte, AUTH PLAIN and LOGIN, and the test CA's
// certificates (good, for another host, expired, from an unknown CA).
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "AiosmtpdProcess.h"
#include "RealServerSupport.h"
#include "SmtpFixture.h"
#include "platform/TransportErrors.h"

namespace smtptest {
namespace {

using support::AiosmtpdProcess;

constexpr const char* kUser = "campaign@example.com";
constexpr const char* kPassword = "s3cret pass";

std::vector<std::string> ServerOptions(const std::string& mode, const std::string& certificate,
                                       const std::string& mechanisms) {
  return {mode,         CertFile(certificate + ".pem"), CertFile(certificate + ".key"), "--auth-after-tls",
          "--auth-required", "--mechanisms", mechanisms};
}

struct LoginCase {
  const char* name;
  const char* mode;        // how the server speaks TLS
  smtp::TUseTLS security;  // what the client is told
  const char* host;
  const char* mechanisms;  // what the server offers after TLS
  const char* login;       // what the server saw
};

void PrintTo(const LoginCase& c, std::ostream* out) { *out << c.name; }

class AiosmtpdTls : public SmtpFixture, public testing::WithParamInterface<LoginCase> {};

// Logged in over TLS with the method the server offers, PLAIN first, and
// the message arrives whole; the server refuses mail before a login.
TEST_P(AiosmtpdTls, LogsInOverTlsAndDelivers) {
  const LoginCase& c = GetParam();
  AiosmtpdProcess server(kUser, kPassword, ServerOptions(c.mode, "localhost", c.mechanisms));
  ASSERT_GT(server.Port(), 0) << "aiosmtpd did not start";
  UseRealServer(client, c.host, server.Port(), c.security);
  client.SetUsername(kUser);
  client.SetPassword(kPassword);
  mail::TMessage message;
  FillMessage(message);

  client.ConnectToServer();
  client.SendMail(message);
  client.DisconnectFromServer(true);

  EXPECT_EQ(server.Logins(), std::string(c.login) + "\n");
  EXPECT_EQ(AiosmtpdProcess::ReadFile(server.Saved(1, ".eml")), AsReceived(MessageText()));
  EXPECT_EQ(AiosmtpdProcess::ReadFile(server.Saved(1, ".env")), "MAIL FROM:<me@example.com>\nRCPT TO:<you@example.org>\n");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, AiosmtpdTls,
    testing::Values(
        LoginCase{"StartTlsPlainPreferred", "--starttls", smtp::TUseTLS::utUseExplicitTLS, "localhost", "LOGIN,PLAIN",
                  "PLAIN tls"},
        LoginCase{"StartTlsLoginOnly", "--starttls", smtp::TUseTLS::utUseExplicitTLS, "localhost", "LOGIN", "LOGIN tls"},
        LoginCase{"StartTlsRequired", "--starttls", smtp::TUseTLS::utUseRequireTLS, "localhost", "PLAIN", "PLAIN tls"},
        // With no security chosen, a login still waits for the STARTTLS
        // the server offers: the password never crosses in the clear.
        LoginCase{"NoSecurityChosenButServerOffersStartTls", "--starttls", smtp::TUseTLS::utNoTLSSupport, "localhost",
                  "LOGIN,PLAIN", "PLAIN tls"},
        LoginCase{"ImplicitTlsPlain", "--implicit-tls", smtp::TUseTLS::utUseImplicitTLS, "localhost", "PLAIN",
                  "PLAIN tls"},
        LoginCase{"ImplicitTlsLoginOnly", "--implicit-tls", smtp::TUseTLS::utUseImplicitTLS, "localhost", "LOGIN",
                  "LOGIN tls"},
        // The certificate names 127.0.0.1 as an address, not as a DNS name.
        LoginCase{"ImplicitTlsToAnAddress", "--implicit-tls", smtp::TUseTLS::utUseImplicitTLS, "127.0.0.1",
                  "LOGIN,PLAIN", "PLAIN tls"}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

struct CertificateCase {
  const char* name;
  const char* mode;
  smtp::TUseTLS security;
  const char* certificate;
  platform::TlsFailure reason;
};

void PrintTo(const CertificateCase& c, std::ostream* out) { *out << c.name; }

class AiosmtpdBadCertificate : public SmtpFixture, public testing::WithParamInterface<CertificateCase> {};

// The connection fails with the reason named; nothing is sent, and the
// password never reaches the server.
TEST_P(AiosmtpdBadCertificate, FailsWithItsOwnReason) {
  const CertificateCase& c = GetParam();
  AiosmtpdProcess server(kUser, kPassword, ServerOptions(c.mode, c.certificate, "LOGIN,PLAIN"));
  ASSERT_GT(server.Port(), 0) << "aiosmtpd did not start";
  UseRealServer(client, "localhost", server.Port(), c.security);
  client.SetUsername(kUser);
  client.SetPassword(kPassword);
  mail::TMessage message;
  FillMessage(message);

  const platform::ETlsError error = TlsErrorOf([&] {
    client.ConnectToServer();
    client.SendMail(message);
  });
  EXPECT_EQ(error.Reason(), c.reason) << error.what();
  EXPECT_EQ(std::string(error.what()).rfind(platform::ETlsError::TextOf(c.reason), 0), 0U) << error.what();
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(server.Logins(), "");
  EXPECT_FALSE(std::filesystem::exists(server.Saved(1, ".eml")));
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, AiosmtpdBadCertificate,
    testing::Values(CertificateCase{"OtherHostImplicit", "--implicit-tls", smtp::TUseTLS::utUseImplicitTLS, "other-host",
                                    platform::TlsFailure::kWrongHost},
                    CertificateCase{"OtherHostStartTls", "--starttls", smtp::TUseTLS::utUseExplicitTLS, "other-host",
                                    platform::TlsFailure::kWrongHost},
                    CertificateCase{"ExpiredImplicit", "--implicit-tls", smtp::TUseTLS::utUseImplicitTLS, "expired",
                                    platform::TlsFailure::kExpired},
                    CertificateCase{"ExpiredStartTls", "--starttls", smtp::TUseTLS::utUseExplicitTLS, "expired",
                                    platform::TlsFailure::kExpired},
                    CertificateCase{"UnknownIssuerImplicit", "--implicit-tls", smtp::TUseTLS::utUseImplicitTLS,
                                    "untrusted", platform::TlsFailure::kUnknownIssuer},
                    CertificateCase{"UnknownIssuerStartTls", "--starttls", smtp::TUseTLS::utUseExplicitTLS,
                                    "untrusted", platform::TlsFailure::kUnknownIssuer}),
    [](const testing::TestParamInfo<CertificateCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace smtptest
