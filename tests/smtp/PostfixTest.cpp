// Against a private Postfix on loopback that is strict where real servers
// are: AUTH only after TLS, a fully qualified greeting, no unannounced
// pipelining, 8-bit data only when declared, a small size limit. What it
// delivers is read back from its maildir.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "PostfixInstance.h"
#include "RealServerSupport.h"
#include "SmtpFixture.h"

namespace smtptest {
namespace {

using support::PostfixInstance;

std::string WithLfEnds(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class Postfix : public SmtpFixture {
 protected:
  void SetUp() override {
    if (!postfix_.Problem().empty()) GTEST_SKIP() << postfix_.Problem();
    client.SetHeloName("");  // the client's own greeting name
    client.SetUsername(PostfixInstance::kLogin);
    client.SetPassword(PostfixInstance::kPassword);
    FillMessage(message);
    // One instance serves every test of the process: each looks only at
    // what came after its start.
    deliveredBefore_ = postfix_.Delivered(0, std::chrono::milliseconds(0)).size();
    logBefore_ = postfix_.Log().size();
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "Postfix's log of this test:\n" << postfix_.Log().substr(logBefore_);
  }

  void Send(smtp::TUseTLS security, int port) {
    UseRealServer(client, "localhost", port, security);
    client.ConnectToServer();
    client.SendMail(message);
    client.DisconnectFromServer(true);
  }

  // The messages delivered since the test began, waiting up to `wait` for
  // `count` of them.
  std::vector<std::string> NewlyDelivered(std::size_t count,
                                          std::chrono::milliseconds wait = std::chrono::seconds(20)) const {
    const std::vector<std::string> all = postfix_.Delivered(deliveredBefore_ + count, wait);
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(deliveredBefore_, all.size())),
                                    all.end());
  }

  PostfixInstance& postfix_ = PostfixInstance::Shared(BULKMAIL_TEST_CERTS_DIR);
  mail::TMessage message;
  std::size_t deliveredBefore_ = 0;
  std::size_t logBefore_ = 0;
};

struct SecurityCase {
  const char* name;
  smtp::TUseTLS security;
  bool implicitPort;
};

void PrintTo(const SecurityCase& c, std::ostream* out) { *out << c.name; }

class PostfixSecurity : public Postfix, public testing::WithParamInterface<SecurityCase> {};

// Accepted only after a login, which Postfix offers only over TLS, and
// only with a fully qualified greeting name or an address literal, the
// client's own choice here; the delivered copy ends with the message as
// written, and Postfix's Received line tells TLS and login.
TEST_P(PostfixSecurity, LogsInOverTlsAndTheMessageIsDelivered) {
  const SecurityCase& c = GetParam();
  Send(c.security, c.implicitPort ? postfix_.SmtpsPort() : postfix_.SmtpPort());

  const std::vector<std::string> delivered = NewlyDelivered(1);
  ASSERT_EQ(delivered.size(), 1U);
  EXPECT_TRUE(EndsWith(delivered[0], WithLfEnds(AsReceived(MessageText())))) << delivered[0];
  EXPECT_NE(delivered[0].find("(using TLS"), std::string::npos) << delivered[0];
  EXPECT_NE(delivered[0].find(std::string("(Authenticated sender: ") + PostfixInstance::kLogin + ")"),
            std::string::npos)
      << delivered[0];
}

INSTANTIATE_TEST_SUITE_P(Ports, PostfixSecurity,
                         testing::Values(SecurityCase{"StartTls", smtp::TUseTLS::utUseExplicitTLS, false},
                                         // No security chosen: a login still goes over the STARTTLS offered.
                                         SecurityCase{"NoSecurityChosen", smtp::TUseTLS::utNoTLSSupport, false},
                                         SecurityCase{"ImplicitTls", smtp::TUseTLS::utUseImplicitTLS, true}),
                         [](const testing::TestParamInfo<SecurityCase>& info) { return std::string(info.param.name); });

// The sends above greet with the client's own name, which passes
// reject_non_fqdn_helo_hostname; a bare machine name does not.
TEST_F(Postfix, BareMachineNameIsRefused) {
  client.SetHeloName("vm");
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { Send(smtp::TUseTLS::utUseExplicitTLS, postfix_.SmtpPort()); });
  EXPECT_EQ(e.ReplyCode(), 504);
  EXPECT_NE(std::string(e.what()).find("need fully-qualified hostname"), std::string::npos) << e.what();
}

// Raw 8-bit text without a declared encoding, as a message without MIME
// carries it, is refused by strict_8bitmime.
TEST_F(Postfix, UndeclaredEightBitBodyIsRefused) {
  message.SetBodyText("\xD6\xD0\xCE\xC4 body");
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { Send(smtp::TUseTLS::utUseExplicitTLS, postfix_.SmtpPort()); });
  EXPECT_EQ(e.ReplyCode(), 550);
  EXPECT_EQ(e.EnhancedCode().ReplyAsStr(), "5.6.0");
  EXPECT_TRUE(NewlyDelivered(1, std::chrono::milliseconds(500)).empty());
}

// A multipart body may only be 7bit, 8bit or binary: with
// strict_mime_encoding_domain, one declared as base64 is refused.
TEST_F(Postfix, MultipartInAnEncodingIsRefused) {
  message.SetContentType("multipart/mixed; boundary=\"b\"");
  message.SetContentTransferEncoding("base64");
  message.SetBodyText("--b\r\nContent-Type: text/plain\r\n\r\nHi\r\n--b--");
  const smtp::ESMTPReplyError e = ReplyErrorOf([&] { Send(smtp::TUseTLS::utUseExplicitTLS, postfix_.SmtpPort()); });
  EXPECT_EQ(e.ReplyCode(), 550);
  EXPECT_NE(std::string(e.what()).find("encoding domain"), std::string::npos) << e.what();
  EXPECT_TRUE(NewlyDelivered(1, std::chrono::milliseconds(500)).empty());
}

// A message above the server's SIZE fails before DATA: not one byte of it
// crosses. Postfix counts a DATA whose message it refused as "data=0/1"
// too, so the proof is that no MAIL FROM was accepted ("mail=1"): SIZE in
// MAIL FROM was refused, or the client did not send it at all.
TEST_F(Postfix, OversizedMessageFailsBeforeData) {
  std::string body;
  while (body.size() <= PostfixInstance::kSizeLimit) body += std::string(76, 'x') + "\r\n";
  message.SetBodyText(body);
  UseRealServer(client, "localhost", postfix_.SmtpPort(), smtp::TUseTLS::utUseExplicitTLS);
  client.ConnectToServer();
  EXPECT_THROW(client.SendMail(message), std::exception);
  client.DisconnectFromServer(true);

  const std::string summary = postfix_.SessionEnd(logBefore_);
  EXPECT_NE(summary.find(" auth=1"), std::string::npos) << summary;
  EXPECT_EQ(summary.find(" mail=1"), std::string::npos) << summary;
  EXPECT_TRUE(NewlyDelivered(1, std::chrono::milliseconds(500)).empty());
}

}  // namespace
}  // namespace smtptest
