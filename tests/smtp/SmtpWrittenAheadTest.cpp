// A message that carries a file, written ahead of the envelope where the
// server takes SIZE or 8-bit bodies and sent from the file's shared base64
// in pieces: the peer hears the text the writer writes, its size declared
// as the server counts it, in the clear and under TLS; and a real server's
// SIZE limit refuses exactly the messages above it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AiosmtpdProcess.h"
#include "RealServerSupport.h"
#include "TranscriptFixture.h"
#include "mail/Base64.h"
#include "mail/MimeBoundary.h"
#include "mail/MimeContent.h"
#include "platform/RandomSource.h"

namespace smtptest {
namespace {

using support::AiosmtpdProcess;

// Gives the same draw every time, so that every writing of a message has
// the same boundaries.
class SameDraws : public platform::RandomSource {
 public:
  void SeedFromClock() override {}
  double NextUniform() override { return 0.37; }
};

std::string FileOf(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 7);
  return bytes;
}

// The campaign's message with a file: given as the base64 a run encodes
// once and shares, or as its bytes, which the writer encodes itself into
// the text the other must go out as.
void FillWithFile(mail::TMessage& message, const std::string& file, bool shared) {
  mail::TMimeContent content;
  content.fromName = "Sender";
  content.fromAddress = "me@example.com";
  content.recipientAddress = "you@example.org";
  content.subject = "Price list";
  content.contentType = "text/html";
  content.body = "<p>See the file.</p>";
  content.plainAlternative = "See the file.";
  content.attachments.push_back({"prices.pdf", "application/pdf", shared ? std::string() : file,
                                 shared ? std::make_shared<const std::string>(mail::EncodeBase64(file)) : nullptr});
  mail::FillMimeMessage(message, std::move(content));
}

std::string TextWithFile(const std::string& file) {
  mail::TMessage message;
  FillWithFile(message, file, false);
  mail::StringSink sink;
  mail::WriteMessage(sink, message, false);
  return sink.Take();
}

class SameBoundaries {
 public:
  explicit SameBoundaries(const platform::LocalClock& clock) : system_(platform::LocaleId{}, &clock, &draws_) {
    mail::TMIMEBoundaryStrings::Reset();
  }
  ~SameBoundaries() { mail::TMIMEBoundaryStrings::Reset(); }

 private:
  SameDraws draws_;
  platform::ScopedSystem system_;
};

struct StreamCase {
  const char* name;
  const char* capabilities;
  bool pipelined;
  bool declaresSize;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class SmtpWrittenAhead : public TranscriptFixture, public testing::WithParamInterface<StreamCase> {
 protected:
  // The script of one transaction of the message with `file`, as each
  // server of the cases hears it.
  SmtpScript ScriptFor(const std::string& file) {
    const StreamCase& c = GetParam();
    const std::string text = TextWithFile(file);
    const std::string mailFrom =
        "MAIL FROM:<me@example.com>" + (c.declaresSize ? " SIZE=" + std::to_string(text.size()) : std::string());
    SmtpScript script =
        SmtpScript().Say(kGreeting).Hear("EHLO client.test").Say(std::string("250-fake\n") + c.capabilities);
    if (c.pipelined) {
      script.Hear({"RSET", mailFrom, "RCPT TO:<you@example.org>", "DATA"}).Say("250 ok\n250 ok\n250 ok\n354 go");
    } else {
      script.Hear("RSET").Say("250 ok").Hear(mailFrom).Say("250 ok").Hear("RCPT TO:<you@example.org>").Say("250 ok");
      script.Hear("DATA").Say("354 go");
    }
    script.HearMessage(text).Say("250 queued");
    return script;
  }

  SameBoundaries boundaries_{clock_};
};

TEST_P(SmtpWrittenAhead, PeerHearsTheWrittenTextAndItsSize) {
  // Several of the connection's buffers, and a last line of its own length.
  const std::string file = FileOf(300001);
  Play({ScriptFor(file)});
  mail::TMessage message;
  FillWithFile(message, file, true);
  client.ConnectToServer();
  client.SendMail(message);
  EXPECT_TRUE(peer->Played(0));
}

// Written before the connection, while nothing is known of the server, the
// text goes out as the one written in the transaction, with the same size
// and body declared.
TEST_P(SmtpWrittenAhead, TextWrittenBeforeTheConnectionGoesOutTheSame) {
  const std::string file = FileOf(300001);
  Play({ScriptFor(file)});
  mail::TMessage message;
  FillWithFile(message, file, true);
  mail::WireMessage written = client.WriteText(message);
  client.ConnectToServer();
  client.SendMail(message, std::move(written));
  EXPECT_TRUE(peer->Played(0));
}

INSTANTIATE_TEST_SUITE_P(Servers, SmtpWrittenAhead,
                         testing::Values(StreamCase{"SizePipelined", "250-PIPELINING\n250 SIZE 52428800", true, true},
                                         StreamCase{"SizeOneByOne", "250 SIZE", false, true},
                                         // Written ahead to see whether it is 8-bit: it is not.
                                         StreamCase{"EightBitOffered", "250-PIPELINING\n250 8BITMIME", true, false},
                                         StreamCase{"WrittenStraightOut", "250 PIPELINING", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- against aiosmtpd

struct TlsCase {
  const char* name;
  const char* mode;  // how the server speaks TLS; empty: in the clear
  smtp::TUseTLS security;
};

void PrintTo(const TlsCase& c, std::ostream* out) { *out << c.name; }

class AiosmtpdStream : public SmtpFixture, public testing::WithParamInterface<TlsCase> {
 protected:
  SameBoundaries boundaries_{clock_};
};

// aiosmtpd offers SIZE (32 MB by default), so the message is written
// ahead and leaves in pieces, through TLS records where TLS is on.
TEST_P(AiosmtpdStream, FileArrivesWhole) {
  const TlsCase& c = GetParam();
  std::vector<std::string> options;
  if (*c.mode != '\0') options = {c.mode, CertFile("localhost.pem"), CertFile("localhost.key")};
  AiosmtpdProcess server("user", "password", options);
  ASSERT_GT(server.Port(), 0) << "aiosmtpd did not start";
  UseRealServer(client, "localhost", server.Port(), c.security);
  const std::string file = FileOf(1000000);
  mail::TMessage message;
  FillWithFile(message, file, true);
  client.ConnectToServer();
  client.SendMail(message);
  client.DisconnectFromServer(true);
  EXPECT_TRUE(AiosmtpdProcess::ReadFile(server.Saved(1, ".eml")) == AsReceived(TextWithFile(file)));
}

INSTANTIATE_TEST_SUITE_P(Security, AiosmtpdStream,
                         testing::Values(TlsCase{"Clear", "", smtp::TUseTLS::utNoTLSSupport},
                                         TlsCase{"StartTls", "--starttls", smtp::TUseTLS::utUseRequireTLS},
                                         TlsCase{"ImplicitTls", "--implicit-tls", smtp::TUseTLS::utUseImplicitTLS}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LimitCase {
  const char* name;
  bool ehlo;        // false: HELO, and the client knows no limit
  int limitOffset;  // the server's limit is the message's size and this
  int refusedWith;  // 0: the message arrives; -1: the client refuses it
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class AiosmtpdSizeLimit : public SmtpFixture, public testing::WithParamInterface<LimitCase> {};

// At a limit of the message's size exactly, and one byte below: the
// client's count is the server's. Through HELO the client knows no limit
// and the server judges the bytes it received itself; through EHLO the
// client refuses before the envelope what the server would refuse after
// the text. The body has a stuffed line: the dot counts.
TEST_P(AiosmtpdSizeLimit, RefusesExactlyWhatIsOverTheLimit) {
  const LimitCase& c = GetParam();
  const std::size_t size = MessageText().size();
  AiosmtpdProcess server("user", "password",
                         {"--size-limit", std::to_string(static_cast<long long>(size) + c.limitOffset)});
  ASSERT_GT(server.Port(), 0) << "aiosmtpd did not start";
  UseRealServer(client, "localhost", server.Port(), smtp::TUseTLS::utNoTLSSupport);
  client.SetUseEhlo(c.ehlo);
  mail::TMessage message;
  FillMessage(message);
  client.ConnectToServer();
  if (c.refusedWith == 0) {
    client.SendMail(message);
    EXPECT_EQ(AiosmtpdProcess::ReadFile(server.Saved(1, ".eml")), AsReceived(MessageText()));
  } else if (c.refusedWith < 0) {
    EXPECT_THROW(client.SendMail(message), smtp::EMessageTooLarge);
  } else {
    EXPECT_EQ(ReplyErrorOf([&] { client.SendMail(message); }).ReplyCode(), c.refusedWith);
  }
  client.DisconnectFromServer(true);
  if (c.refusedWith != 0) {
    EXPECT_FALSE(std::filesystem::exists(server.Saved(1, ".eml")));
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, AiosmtpdSizeLimit,
                         testing::Values(LimitCase{"EhloAtTheLimit", true, 0, 0},
                                         LimitCase{"EhloOneByteOver", true, -1, -1},
                                         LimitCase{"HeloAtTheLimit", false, 0, 0},
                                         LimitCase{"HeloOneByteOver", false, -1, 552}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace smtptest
