// The client's TLS over a real socket against the TLS sink on loopback,
// with the test CA given as the CA file: implicit TLS and STARTTLS, a port
// of the other kind, and a certificate the user chose to trust.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SmtpFixture.h"
#include "TlsSinkProcess.h"

namespace smtptest {
namespace {

using support::TestCertificates;
using support::TlsSinkProcess;

TEST_F(SmtpFixture, ImplicitTlsSessionsSendAndReconnect) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  TlsSinkProcess sink("localhost");
  ASSERT_NE(sink.Port(), 0);
  client.SetHost("localhost");
  client.SetPort(sink.Port());
  client.SetUseTLS(smtp::TUseTLS::utUseImplicitTLS);
  client.SetTlsCaFile(TestCertificates::File("ca.pem"));
  mail::TMessage message;
  FillMessage(message);
  for (int row = 0; row < 2; ++row) {
    client.DisconnectFromServer(true);
    client.ConnectToServer();
    EXPECT_TRUE(client.TlsActive());
    EXPECT_TRUE(client.HasCapability("PIPELINING"));
    client.SendMail(message);
    EXPECT_EQ(client.LastReply().CodeValue(), 250);
  }
  client.DisconnectFromServer(true);
  EXPECT_EQ(client.LastReply().CodeValue(), 221);
}

TEST_F(SmtpFixture, ImplicitTlsToAServerOfAnotherNameFailsBeforeAnyCommand) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  TlsSinkProcess sink("other-host");
  client.SetHost("localhost");
  client.SetPort(sink.Port());
  client.SetUseTLS(smtp::TUseTLS::utUseImplicitTLS);
  client.SetTlsCaFile(TestCertificates::File("ca.pem"));
  EXPECT_THROW(client.ConnectToServer(), smtp::ETlsError);
  EXPECT_FALSE(client.IsConnected());
  EXPECT_TRUE(client.LastReply().Code().empty()) << "not even the greeting was read";
}

// A STARTTLS server, and one that slips a forged EHLO reply in behind its
// "220" in the clear: the client must take the capabilities of the EHLO
// under TLS only, and log in there.
class StartTlsOverTheWire : public SmtpFixture, public testing::WithParamInterface<const char*> {};

TEST_P(StartTlsOverTheWire, SecondEhloUnderTlsDecides) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  TlsSinkProcess sink("localhost", GetParam());
  ASSERT_NE(sink.Port(), 0);
  client.SetHost("localhost");
  client.SetPort(sink.Port());
  client.SetTlsCaFile(TestCertificates::File("ca.pem"));
  client.SetUsername("user");  // security left at none: the login asks for TLS
  client.SetPassword("secret");
  client.ConnectToServer();
  EXPECT_TRUE(client.TlsActive());
  EXPECT_TRUE(client.HasCapability("SIZE 10240000")) << "the capabilities given under TLS";
  mail::TMessage message;
  FillMessage(message);
  client.SendMail(message);
  EXPECT_EQ(client.LastReply().CodeValue(), 250);
  client.DisconnectFromServer(true);
  EXPECT_EQ(client.LastReply().CodeValue(), 221);
}

INSTANTIATE_TEST_SUITE_P(Modes, StartTlsOverTheWire, testing::Values("starttls", "starttls-inject"),
                         [](const auto& info) { return std::string(info.param) == "starttls" ? "Plain" : "Injected"; });

// A port of the other kind fails at once with what to choose instead, not
// after the read limit.
enum class Mismatch { kPlainClientOnTlsPort, kTlsClientOnPlainPort };

class PortOfTheOtherKind : public SmtpFixture, public testing::WithParamInterface<Mismatch> {};

TEST_P(PortOfTheOtherKind, SaysWhichSecurityToChoose) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  const bool plainClient = GetParam() == Mismatch::kPlainClientOnTlsPort;
  std::unique_ptr<TlsSinkProcess> sink;
  if (plainClient) {
    sink = std::make_unique<TlsSinkProcess>("localhost");
    client.SetHost("localhost");
    client.SetPort(sink->Port());
  } else {
    Start({SmtpScript().Say(kGreeting).HearTlsHello()});
    client.SetUseTLS(smtp::TUseTLS::utUseImplicitTLS);
  }
  client.SetTlsCaFile(TestCertificates::File("ca.pem"));
  client.SetReadTimeout(20000);
  try {
    client.ConnectToServer();
    ADD_FAILURE() << "connected";
  } catch (const smtp::EServerExpectsTls& e) {
    EXPECT_TRUE(plainClient);
    EXPECT_STREQ(e.what(), "服务器要求 SSL/TLS 加密，请在加密方式中选择 SSL/TLS");
  } catch (const smtp::ETlsError& e) {
    EXPECT_FALSE(plainClient);
    EXPECT_EQ(e.Reason(), smtp::TlsFailure::kPlainServer);
    EXPECT_STREQ(e.what(), "服务器不支持 SSL/TLS 直接加密，请在加密方式中选择 STARTTLS 或 无");
  }
  EXPECT_FALSE(client.IsConnected());
  EXPECT_TRUE(client.LastReply().Code().empty()) << "nothing was taken for a reply";
}

INSTANTIATE_TEST_SUITE_P(Cases, PortOfTheOtherKind,
                         testing::Values(Mismatch::kPlainClientOnTlsPort, Mismatch::kTlsClientOnPlainPort),
                         [](const auto& info) {
                           return std::string(info.param == Mismatch::kPlainClientOnTlsPort ? "PlainClientOnTlsPort"
                                                                                             : "TlsClientOnPlainPort");
                         });

// Trusting a server's own certificate: the refusal shows the certificate,
// and its fingerprint, pinned (Setup.ini's TLSFINGERPRINT, or
// --trust-fingerprint), lets the next connection through.
TEST_F(SmtpFixture, SelfSignedCertificateTrustedByItsFingerprint) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  TlsSinkProcess sink("selfsigned");
  client.SetHost("localhost");
  client.SetPort(sink.Port());
  client.SetUseTLS(smtp::TUseTLS::utUseImplicitTLS);
  std::string fingerprint;
  try {
    client.ConnectToServer();
    ADD_FAILURE() << "a self-signed certificate was trusted";
  } catch (const smtp::ETlsError& e) {
    EXPECT_EQ(e.Reason(), smtp::TlsFailure::kUnknownIssuer);
    fingerprint = e.Certificate().fingerprint;
  }
  ASSERT_FALSE(fingerprint.empty());
  client.SetTlsPinnedFingerprint(fingerprint);
  client.ConnectToServer();
  mail::TMessage message;
  FillMessage(message);
  client.SendMail(message);
  EXPECT_EQ(client.LastReply().CodeValue(), 250);
  client.DisconnectFromServer(true);
  EXPECT_EQ(client.LastReply().CodeValue(), 221);
}

}  // namespace
}  // namespace smtptest
