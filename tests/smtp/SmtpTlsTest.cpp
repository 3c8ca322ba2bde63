// The client's implicit TLS over a real socket against the TLS sink on
// loopback, with the test CA given as the CA file.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace smtptest
