// The TCP transport's TLS against small TLS peers on loopback, with
// throwaway certificates made by the test: what passes the checks, what
// fails them and how the failure is named; pinned certificates; peers that
// send slowly; plain and TLS ports met by the other kind of client.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "AiosmtpdProcess.h"
#include "FakeSmtpServer.h"
#include "SmtpScript.h"
#include "RunProgram.h"
#include "SilentServer.h"
#include "TlsSinkProcess.h"
#include "platform/AsciiText.h"
#include "platform/CertificateFingerprint.h"
#include "platform/TcpTransport.h"
#include "platform/TransportErrors.h"

namespace platformtest {
namespace {

using platform::TcpTransport;
using platform::TlsFailure;
using platform::TlsOptions;
using support::DribblingTlsPeer;
using support::FakeSmtpServer;
using support::SmtpScript;
using support::TestCertificates;
using support::TlsSinkProcess;
using namespace std::chrono_literals;

// Only hostName and caFile are set; every other field keeps the TlsOptions default. The pin test
// sets pinnedFingerprint on the returned copy afterwards.
TlsOptions Trusting(const std::string& host, const std::string& caFile) {
  TlsOptions options;
  options.hostName = host;
  options.caFile = caFile;
  return options;
}

// One row of the certificate table. The sink is started with `certificate` and the transport dials
// and checks `host`. `failure` and `reason` are read only when `passes` is false, so passing rows
// fill them with kHandshake and "".
struct CertificateCase {
  const char* name;
  const char* certificate;  // what the peer shows
  const char* host;         // the name dialled and checked
  bool trustTestCa;         // else the system's store
  bool passes;
  TlsFailure failure;
  const char* reason;
  // Lets gtest print just the case name for a failing row instead of the struct's raw bytes.
  friend void PrintTo(const CertificateCase& c, std::ostream* os) { *os << c.name; }
};

class Certificates : public testing::TestWithParam<CertificateCase> {
 protected:
  // An empty folder means the test certificates were never made; asserting here stops every row
  // before it starts a sink with files that do not exist.
  void SetUp() override { ASSERT_FALSE(TestCertificates::Folder().empty()) << "openssl made no certificates"; }
};

TEST_P(Certificates, PassOrFailWithTheirReason) {
  const CertificateCase& c = GetParam();
  // A port of 0 means the sink did not come up, so nothing below could connect.
  TlsSinkProcess sink(c.certificate);
  ASSERT_NE(sink.Port(), 0);
  TcpTransport transport;
  transport.SetReadTimeout(5000);
  // The connection is opened as plain TCP and TLS is started on it at once, before any byte is
  // read, because the sink speaks TLS from its first byte.
  transport.Open(c.host, sink.Port(), 5000, platform::IPVersion::IPv4);
  const TlsOptions options = Trusting(c.host, c.trustTestCa ? TestCertificates::File("ca.pem") : "");
  // On a passing handshake the sink greets with 220, answers QUIT with 221 and then closes. The
  // third read must see that as a graceful close, not as a TLS error.
  if (c.passes) {
    transport.StartTls(options);
    EXPECT_TRUE(transport.TlsActive());
    EXPECT_EQ(transport.ReadLn(), "220 sink.test ESMTP");
    transport.WriteLine("QUIT");
    EXPECT_EQ(transport.ReadLn(), "221 2.0.0 bye");
    EXPECT_THROW(transport.ReadLn(), platform::EConnClosedGracefully);
    return;
  }
  // Both the failure category and a fixed piece of the message are checked, so the text the user
  // sees is pinned along with the enum.
  try {
    transport.StartTls(options);
    ADD_FAILURE() << "the handshake passed";
  } catch (const platform::ETlsError& e) {
    EXPECT_EQ(e.Reason(), c.failure) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
  }
  // After a refused handshake the transport must be disconnected, and a later write must throw
  // ENotConnected instead of going out on the socket.
  EXPECT_FALSE(transport.Connected()) << "a failed handshake leaves nothing to talk over";
  EXPECT_THROW(transport.WriteLine("QUIT"), platform::ENotConnected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Certificates,
    testing::Values(
        CertificateCase{"TrustedForTheName", "localhost", "localhost", true, true, TlsFailure::kHandshake, ""},
        CertificateCase{"TrustedForTheAddress", "localhost", "127.0.0.1", true, true, TlsFailure::kHandshake, ""},
        CertificateCase{"OtherHostName", "other-host", "localhost", true, false, TlsFailure::kWrongHost,
                        "证书与服务器名称不符"},
        CertificateCase{"OtherHostAddress", "other-host", "127.0.0.1", true, false, TlsFailure::kWrongHost,
                        "证书与服务器名称不符"},
        CertificateCase{"Expired", "expired", "localhost", true, false, TlsFailure::kExpired, "证书已过期"},
        CertificateCase{"IssuerNotTrusted", "untrusted", "localhost", true, false, TlsFailure::kUnknownIssuer,
                        "证书的签发机构不受信任"},
        CertificateCase{"TestCaUnknownToTheSystem", "localhost", "localhost", false, false, TlsFailure::kUnknownIssuer,
                        "证书的签发机构不受信任"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TlsTransport, CaFileThatCannotBeReadIsNamed) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  TlsSinkProcess sink("localhost");
  TcpTransport transport;
  transport.SetReadTimeout(5000);
  transport.Open("localhost", sink.Port(), 5000, platform::IPVersion::IPv4);
  try {
    transport.StartTls(Trusting("localhost", TestCertificates::File("missing.pem")));
    ADD_FAILURE() << "no CA file, yet trusted";
  } catch (const platform::ETlsError& e) {
    EXPECT_EQ(e.Reason(), TlsFailure::kCaFile);
  }
}

TEST(TlsTransport, BatchesAndReopensUnderTls) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  TlsSinkProcess sink("localhost");
  TcpTransport transport;
  transport.SetReadTimeout(5000);
  // The same transport object is used for two sessions, so Open after Close must work and each
  // session needs its own StartTls.
  for (int session = 0; session < 2; ++session) {
    transport.Open("localhost", sink.Port(), 5000, platform::IPVersion::IPv4);
    transport.StartTls(Trusting("localhost", TestCertificates::File("ca.pem")));
    EXPECT_EQ(transport.ReadLn(), "220 sink.test ESMTP");
    EXPECT_FALSE(transport.LocalAddress().empty());
    // The send counter is read before the batch. All four lines written between BeginBatch and
    // EndBatch must leave in exactly one send call, after which the four replies are read in
    // order.
    const std::size_t sends = transport.SendCalls();
    transport.BeginBatch();
    for (const char* line : {"RSET", "MAIL FROM:<a@b.test>", "RCPT TO:<c@d.test>", "DATA"}) transport.WriteLine(line);
    transport.EndBatch();
    EXPECT_EQ(transport.SendCalls() - sends, 1u);
    for (const char* reply : {"250 2.0.0 ok", "250 2.0.0 ok", "250 2.0.0 ok", "354 go ahead"}) {
      EXPECT_EQ(transport.ReadLn(), reply);
    }
    transport.Close();
    // Close must clear the TLS state, or the second Open would start out believing TLS is already
    // active.
    EXPECT_FALSE(transport.TlsActive());
  }
}

// ---- certificates a person looks at, and pins

// The fingerprint as `openssl x509` prints it, after its own prefix.
std::string OpensslFingerprint(const std::string& certificate) {
  const support::ProgramResult result = support::RunProgram(
      {"/usr/bin/openssl", "x509", "-in", TestCertificates::File(certificate + ".pem"), "-noout", "-fingerprint",
       "-sha256"});
  // Takes the text after the first '=' and trims the trailing newline. A nonzero exit code or an
  // output with no '=' gives "", which callers reject with an assertion.
  const std::size_t equals = result.output.find('=');
  if (result.exitCode != 0 || equals == std::string::npos) return {};
  return std::string(platform::ascii::TrimRight(result.output.substr(equals + 1)));
}

// The refusal of a handshake, or nothing when it passed.
std::optional<platform::ETlsError> Handshake(const std::string& certificate, const TlsOptions& options) {
  // The transport dials options.hostName, so the name dialled is always the name the certificate
  // is checked against. On success the greeting is read to show the channel carries data, and
  // nullopt is returned. On refusal the ETlsError is returned by value.
  TlsSinkProcess sink(certificate);
  TcpTransport transport;
  transport.SetReadTimeout(5000);
  transport.Open(options.hostName, sink.Port(), 5000, platform::IPVersion::IPv4);
  try {
    transport.StartTls(options);
  } catch (const platform::ETlsError& e) {
    return e;
  }
  EXPECT_EQ(transport.ReadLn(), "220 sink.test ESMTP");
  return std::nullopt;
}

TEST(TlsCertificate, RefusedSelfSignedCertificateComesWithWhatAPersonChecks) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  const std::optional<platform::ETlsError> refusal =
      Handshake("selfsigned", Trusting("localhost", TestCertificates::File("ca.pem")));
  ASSERT_TRUE(refusal.has_value());
  // A self-signed certificate has no trusted issuer, yet the refusal must still carry the peer
  // certificate so a person can inspect it.
  EXPECT_EQ(refusal->Reason(), TlsFailure::kUnknownIssuer);
  const platform::PeerCertificate& shown = refusal->Certificate();
  const std::string expected = OpensslFingerprint("selfsigned");
  // A SHA-256 digest is 32 bytes, which prints as 32 × 2 = 64 hex digits plus 31 colons, 95
  // characters in all. Any other size means openssl's output was not parsed.
  ASSERT_EQ(expected.size(), 95u) << "openssl printed no fingerprint";
  EXPECT_EQ(shown.fingerprint, "SHA256:" + expected);
  // A self-signed certificate has the same subject and issuer.
  EXPECT_EQ(shown.subject, "CN=localhost");
  EXPECT_EQ(shown.issuer, "CN=localhost");
  // Made now, for ten years.
  EXPECT_EQ(shown.notBefore.size(), std::string("2026-12-16 02:30:00 UTC").size()) << shown.notBefore;
  // The fixed-width, most-significant-first timestamp makes this string comparison a chronological
  // one.
  EXPECT_LT(shown.notBefore, shown.notAfter);
}

struct PinCase {
  const char* name;
  const char* certificate;  // what the peer shows
  const char* host;
  const char* caFile;       // trusted, yet no issuer of the certificate
  const char* pinnedOf;     // whose fingerprint is pinned
  bool lowerPlainHex;       // the pin as a person may paste it
  bool passes;
  TlsFailure failure;
  friend void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }
};

class PinnedCertificate : public testing::TestWithParam<PinCase> {};

// The pin is built from openssl's fingerprint of `pinnedOf`, in one of two spellings: colons
// removed and lowercased, or prefixed with "SHA256:". The transport must accept both spellings.
TEST_P(PinnedCertificate, StandsInForTheIssuerOnly) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  const PinCase& c = GetParam();
  std::string pin = OpensslFingerprint(c.pinnedOf);
  ASSERT_FALSE(pin.empty());
  if (c.lowerPlainHex) {
    std::erase(pin, ':');
    pin = platform::ascii::LowerCase(pin);
  } else {
    pin = "SHA256:" + pin;
  }
  TlsOptions options = Trusting(c.host, TestCertificates::File(c.caFile));
  options.pinnedFingerprint = pin;
  const std::optional<platform::ETlsError> refusal = Handshake(c.certificate, options);
  if (c.passes) {
    EXPECT_FALSE(refusal.has_value()) << refusal->what();
    return;
  }
  ASSERT_TRUE(refusal.has_value()) << "the handshake passed";
  EXPECT_EQ(refusal->Reason(), c.failure) << refusal->what();
  // In the CertificateChanged row the pin is selfsigned's while the server shows untrusted, so the
  // error must report untrusted's fingerprint and not the pinned one.
  EXPECT_EQ(refusal->Certificate().fingerprint, "SHA256:" + OpensslFingerprint(c.certificate))
      << "the certificate shown is the one the server has now";
}

// A matching pin lets a self-signed or privately issued certificate through. A pin of some other
// certificate gives kCertificateChanged. A matching pin on an expired or wrong-host certificate is
// still refused for that reason, so the pin replaces only the issuer check.
INSTANTIATE_TEST_SUITE_P(
    Cases, PinnedCertificate,
    testing::Values(
        PinCase{"SelfSigned", "selfsigned", "localhost", "ca.pem", "selfsigned", false, true, TlsFailure::kHandshake},
        PinCase{"PastedAsPlainHex", "selfsigned", "127.0.0.1", "ca.pem", "selfsigned", true, true,
                TlsFailure::kHandshake},
        PinCase{"PrivateCa", "untrusted", "localhost", "ca.pem", "untrusted", false, true, TlsFailure::kHandshake},
        PinCase{"CertificateChanged", "untrusted", "localhost", "ca.pem", "selfsigned", false, false,
                TlsFailure::kCertificateChanged},
        PinCase{"ExpiredStaysRefused", "expired", "localhost", "untrusted-ca.pem", "expired", false, false,
                TlsFailure::kExpired},
        PinCase{"OtherHostStaysRefused", "other-host", "localhost", "untrusted-ca.pem", "other-host", false, false,
                TlsFailure::kWrongHost}),
    [](const auto& info) { return std::string(info.param.name); });

struct FingerprintFormCase {
  const char* name;
  const char* typed;
  bool valid;
  friend void PrintTo(const FingerprintFormCase& c, std::ostream* os) { *os << c.name; }
};

class FingerprintForm : public testing::TestWithParam<FingerprintFormCase> {};

// Every accepted spelling must normalise to the one canonical form in kShown: the "SHA256:"
// prefix, then uppercase hex pairs joined by colons. Anything else must give "".
TEST_P(FingerprintForm, ReadsTheFormsPeoplePaste) {
  constexpr const char* kShown =
      "SHA256:00:5F:AE:7F:BD:3D:D8:23:65:14:C5:21:4B:A5:BD:10:A7:C0:52:08:DA:23:7E:B2:59:2F:C9:A0:89:F0:D4:73";
  EXPECT_EQ(platform::NormalizeFingerprint(GetParam().typed), GetParam().valid ? kShown : "");
}

// The accepted rows have a prefix or no prefix, a lowercase prefix, no colons, and blanks plus a
// newline around the value. OneDigitShort has 63 hex digits and OneDigitOver has 65, either side
// of the required 64.
INSTANTIATE_TEST_SUITE_P(
    Cases, FingerprintForm,
    testing::Values(
        FingerprintFormCase{"AsShown",
                            "SHA256:00:5F:AE:7F:BD:3D:D8:23:65:14:C5:21:4B:A5:BD:10:A7:C0:52:08:DA:23:7E:B2:59:2F:C9:"
                            "A0:89:F0:D4:73",
                            true},
        FingerprintFormCase{"AsOpensslPrintsIt",
                            "00:5F:AE:7F:BD:3D:D8:23:65:14:C5:21:4B:A5:BD:10:A7:C0:52:08:DA:23:7E:B2:59:2F:C9:A0:89:"
                            "F0:D4:73",
                            true},
        FingerprintFormCase{"PlainLowerHexWithBlanks",
                            " sha256:005fae7fbd3dd8236514c5214ba5bd10a7c05208da237eb2592fc9a089f0d473\n", true},
        FingerprintFormCase{"OneDigitShort", "005fae7fbd3dd8236514c5214ba5bd10a7c05208da237eb2592fc9a089f0d47",
                            false},
        FingerprintFormCase{"OneDigitOver", "005fae7fbd3dd8236514c5214ba5bd10a7c05208da237eb2592fc9a089f0d4731",
                            false},
        FingerprintFormCase{"NotHex", "SHA256:zz5fae7fbd3dd8236514c5214ba5bd10a7c05208da237eb2592fc9a089f0d473",
                            false},
        FingerprintFormCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- peers that send a byte now and then: one deadline for the whole

enum class Dribbled { kHandshake, kGreeting };

class DribblingPeer : public testing::TestWithParam<Dribbled> {};

// The peer sends slowly enough that each receive finishes inside the 2000 read timeout while the
// whole handshake or line takes longer. The timeout must therefore work as one deadline for the
// whole operation, not as a limit on each receive.
TEST_P(DribblingPeer, CannotStretchTheReadLimit) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  const bool handshake = GetParam() == Dribbled::kHandshake;
  // The string tells the peer whether to dribble the handshake itself or the first record after
  // it, which carries the greeting.
  DribblingTlsPeer peer(handshake ? "handshake" : "greeting");
  ASSERT_NE(peer.Port(), 0);
  TcpTransport transport;
  transport.SetReadTimeout(2000);
  transport.Open("localhost", peer.Port(), 5000, platform::IPVersion::IPv4);
  // A byte a second keeps every single receive well within the limit.
  if (handshake) {
    EXPECT_THROW(transport.StartTls(Trusting("localhost", TestCertificates::File("ca.pem"))), platform::EReadTimeout);
    // A handshake cut off by the deadline must also close the connection.
    EXPECT_FALSE(transport.IsOpen()) << "half a handshake is nothing to go on with";
    return;
  }
  transport.StartTls(Trusting("localhost", TestCertificates::File("ca.pem")));
  // Here the handshake finishes normally and only the slowly sent greeting line must time out.
  EXPECT_THROW(transport.ReadLn(), platform::EReadTimeout);
}

INSTANTIATE_TEST_SUITE_P(Cases, DribblingPeer, testing::Values(Dribbled::kHandshake, Dribbled::kGreeting),
                         [](const auto& info) {
                           return std::string(info.param == Dribbled::kHandshake ? "Handshake" : "RecordOfAReply");
                         });

// ---- the other kind of port

TEST(TlsPortMismatch, TlsHelloAnsweredInPlainTextIsNamed) {
  // The script greets in plain text and then expects a TLS ClientHello. The client's TLS hello is
  // therefore met by plain SMTP text, which must be named kPlainServer with exactly this
  // user-facing message.
  FakeSmtpServer server({SmtpScript().Say("220 plain.test ESMTP").HearTlsHello()});
  TcpTransport transport;
  transport.SetReadTimeout(20000);
  transport.Open("127.0.0.1", server.Port(), 5000, platform::IPVersion::IPv4);
  try {
    transport.StartTls(Trusting("127.0.0.1", ""));
    ADD_FAILURE() << "a handshake with a plain server passed";
  } catch (const platform::ETlsError& e) {
    EXPECT_EQ(e.Reason(), TlsFailure::kPlainServer);
    EXPECT_STREQ(e.what(), "服务器不支持 SSL/TLS 直接加密，请在加密方式中选择 STARTTLS 或 无");
  }
}

enum class Port { kImplicitTls, kPlainSmtp, kSilent };

class PeerExpectsTls : public testing::TestWithParam<Port> {};

TEST_P(PeerExpectsTls, AskedOnASecondConnection) {
  ASSERT_FALSE(TestCertificates::Folder().empty());
  // Exactly one of the three servers is created for the row, and its pointer keeps it running
  // until the test ends.
  std::unique_ptr<TlsSinkProcess> tls;
  std::unique_ptr<support::AiosmtpdProcess> plain;
  std::unique_ptr<support::SilentServer> silent;
  int port = 0;
  switch (GetParam()) {
    case Port::kImplicitTls:
      tls = std::make_unique<TlsSinkProcess>("localhost");
      port = tls->Port();
      break;
    case Port::kPlainSmtp:
      plain = std::make_unique<support::AiosmtpdProcess>("user", "secret");
      port = plain->Port();
      break;
    case Port::kSilent:
      silent = std::make_unique<support::SilentServer>(support::SilentServer::Kind::AnsweringConnects);
      port = silent->Port();
      break;
  }
  TcpTransport transport;
  transport.SetReadTimeout(20000);
  transport.Open("localhost", port, 5000, platform::IPVersion::IPv4);
  // The probe has a one-second deadline, which bounds the wait on the silent server. Only the
  // implicit-TLS sink may give true; a plain SMTP server or a silent one gives false.
  EXPECT_EQ(transport.PeerExpectsTls(TcpTransport::Clock::now() + 1s), GetParam() == Port::kImplicitTls);
  EXPECT_TRUE(transport.IsOpen());
  // After the probe, the transport's own connection must still be open with no bytes waiting in
  // its buffer.
  EXPECT_FALSE(transport.HasUnreadBytes()) << "the client's own connection is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Cases, PeerExpectsTls, testing::Values(Port::kImplicitTls, Port::kPlainSmtp, Port::kSilent),
                         [](const auto& info) {
                           switch (info.param) {
                             case Port::kImplicitTls:
                               return std::string("ImplicitTls");
                             case Port::kPlainSmtp:
                               return std::string("PlainSmtp");
                             case Port::kSilent:
                               break;
                           }
                           return std::string("Silent");
                         });

}  // namespace
}  // namespace platformtest
