// Defaults of the client and the couplings of its setters.
#include <gtest/gtest.h>

#include "SmtpFixture.h"
#include "platform/HostName.h"
#include "smtp/GreetingName.h"

namespace smtptest {
namespace {

using smtp::TSMTPAuthenticationType;
using smtp::TUseTLS;

// A plain client with no fixture and no transport, so every value checked here comes from its
// constructor. The empty reply code, the absent enhanced code and the empty capability list show
// that nothing has been read yet.
TEST(SmtpProperties, Defaults) {
  smtp::TSMTP client;
  EXPECT_EQ(client.Host(), "");
  EXPECT_EQ(client.Port(), 25);
  EXPECT_EQ(client.Username(), "");
  EXPECT_EQ(client.Password(), "");
  EXPECT_EQ(client.HeloName(), "");
  EXPECT_EQ(client.MailAgent(), "");
  EXPECT_TRUE(client.UseEhlo());
  EXPECT_TRUE(client.PipeLine());
  EXPECT_EQ(client.AuthType(), TSMTPAuthenticationType::atDefault);
  EXPECT_EQ(client.SASLMechanisms().Count(), 0);
  EXPECT_EQ(client.UseTLS(), TUseTLS::utNoTLSSupport);
  EXPECT_EQ(client.ConnectTimeout(), 0);
  EXPECT_EQ(client.ReadTimeout(), 0);
  // IPv4 is the default. A client that should reach a server over IPv6 has to ask for it.
  EXPECT_EQ(client.IPVersion(), platform::IPVersion::IPv4);
  EXPECT_FALSE(client.LoggedIn());
  EXPECT_FALSE(client.IsConnected());
  EXPECT_FALSE(client.HasTransport());
  EXPECT_TRUE(client.Capabilities().empty());
  EXPECT_TRUE(client.LastReply().Code().empty());
  EXPECT_FALSE(client.LastReply().EnhancedCode().Available());
}

TEST(SmtpProperties, EhloAndPipelineSettersAreCoupled) {
  smtp::TSMTP client;
  // atNone is set first so the check below shows that switching EHLO off replaced it with
  // atDefault.
  client.SetAuthType(TSMTPAuthenticationType::atNone);
  client.SetUseEhlo(false);
  EXPECT_EQ(client.AuthType(), TSMTPAuthenticationType::atDefault);
  // PipeLine is still true here, although EHLO is now off.
  EXPECT_TRUE(client.PipeLine()) << "no TLS choice to undo, so the pipeline setting stays";
  // EHLO is off at this point, and setting PipeLine to true turns it back on.
  client.SetPipeLine(true);
  EXPECT_TRUE(client.UseEhlo());
  // Switching pipelining off leaves EHLO on, so this coupling runs from PipeLine to EHLO and not
  // back.
  client.SetPipeLine(false);
  EXPECT_TRUE(client.UseEhlo());
  // Turning EHLO on leaves the auth type alone. Only turning it off reset the type above.
  client.SetAuthType(TSMTPAuthenticationType::atSASL);
  client.SetUseEhlo(true);
  EXPECT_EQ(client.AuthType(), TSMTPAuthenticationType::atSASL);
}

TEST(SmtpProperties, TurningEhloOffUndoesTheStartTlsChoicesButNotImplicitTls) {
  // Each row gives the TLS choice made while EHLO is on, the choice read back after EHLO goes off,
  // and whether PipeLine is still on then.
  struct Case {
    TUseTLS chosen;
    TUseTLS after;
    bool pipeLineAfter;
  };
  // The two rows whose choice is undone also lose pipelining. Implicit TLS and no TLS keep both
  // their TLS setting and PipeLine.
  for (const Case& c : {Case{TUseTLS::utUseExplicitTLS, TUseTLS::utNoTLSSupport, false},
                        Case{TUseTLS::utUseRequireTLS, TUseTLS::utNoTLSSupport, false},
                        Case{TUseTLS::utUseImplicitTLS, TUseTLS::utUseImplicitTLS, true},
                        Case{TUseTLS::utNoTLSSupport, TUseTLS::utNoTLSSupport, true}}) {
    // A fresh client for each row, so one row's settings cannot leak into the next.
    smtp::TSMTP client;
    client.SetUseTLS(c.chosen);
    EXPECT_EQ(client.UseTLS(), c.chosen);
    client.SetUseEhlo(false);
    // The chosen value is streamed as an int, so a failing row names itself in the output.
    EXPECT_EQ(client.UseTLS(), c.after) << static_cast<int>(c.chosen);
    EXPECT_EQ(client.PipeLine(), c.pipeLineAfter) << static_cast<int>(c.chosen);
  }
}

TEST_F(SmtpFixture, TlsSettingCannotChangeWhileConnected) {
  // The script ends after the EHLO reply, which leaves the client connected when the setter is
  // called.
  Start({SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say("250 fake")});
  client.ConnectToServer();
  try {
    // The setter throws instead of ignoring the call. The bytes checked below show that nothing
    // beyond EHLO went to the server.
    client.SetUseTLS(TUseTLS::utNoTLSSupport);
    FAIL() << "changed while connected";
  } catch (const smtp::ETLSClientCanNotSetWhileConnected& e) {
    EXPECT_STREQ(e.what(), "This value can not be set while the client is connected.");
  }
  EXPECT_EQ(Sent(), CrLf({"EHLO client.test"}));
}

TEST_F(SmtpFixture, HelloWithoutANameSetNamesThisHostOrThisEndsAddress) {
  // The expected EHLO argument comes from GreetingName, given an empty name, this host's name and
  // the loopback address. The test therefore holds whatever the machine is called.
  Start({SmtpScript()
             .Say(kGreeting)
             .Hear("EHLO " + smtp::GreetingName("", platform::LocalHostName(), "127.0.0.1"))
             .Say("250 fake")});
  // The fixture's client otherwise greets as client.test, so clearing the name forces the
  // fallback.
  client.SetHeloName("");
  client.ConnectToServer();
  EXPECT_EQ(Sent(), "EHLO " + smtp::GreetingName("", platform::LocalHostName(), "127.0.0.1") + "\r\n");
}

TEST_F(SmtpFixture, CapabilitiesAreRenewedByEveryHelloAndKeptAfterClosing) {
  const SmtpScript hello = SmtpScript().Say(kGreeting).Hear("EHLO client.test");
  // The first connection gets a multi-line EHLO reply and ends with QUIT. The second connection's
  // EHLO is refused with 502 and the client falls back to HELO.
  Start({SmtpScript(hello).Say("250-fake\n250-8BITMIME\n250 PIPELINING").Hear("QUIT").Say("221 bye").Close(),
         SmtpScript(hello).Say("502 no").Hear("HELO client.test").Say("250 fake")});
  client.ConnectToServer();
  client.DisconnectFromServer(true);
  // The first reply line, "fake", is the server's name and not a capability. Only the two lines
  // after it are kept, and they survive the disconnect.
  EXPECT_EQ(client.Capabilities(), (std::vector<std::string>{"8BITMIME", "PIPELINING"}));
  client.ConnectToServer();
  // The 502 and HELO path leaves the list empty, so the previous connection's capabilities are not
  // carried into the new one.
  EXPECT_TRUE(client.Capabilities().empty());
  // Sent(1) is what the second connection received: the refused EHLO followed by HELO.
  EXPECT_EQ(Sent(1), CrLf({"EHLO client.test", "HELO client.test"}));
}

TEST_F(SmtpFixture, EhloSwitchedOffSaysHeloOnly) {
  Start({SmtpScript().Say(kGreeting).Hear("HELO client.test").Say("250 fake")});
  // With EHLO switched off the client never sends EHLO at all. It does not wait for a 502 first,
  // as the fallback above does.
  client.SetUseEhlo(false);
  client.ConnectToServer();
  EXPECT_EQ(Sent(), CrLf({"HELO client.test"}));
}

}  // namespace
}  // namespace smtptest
