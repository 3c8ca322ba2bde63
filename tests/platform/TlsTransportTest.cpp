// The TCP transport's TLS against a small TLS peer on loopback, with
// throwaway certificates made by the test: what passes the checks, what
// fails them and how the failure is named.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TlsSinkProcess.h"
#include "platform/TcpTransport.h"
#include "platform/TransportErrors.h"

namespace platformtest {
namespace {

using platform::TcpTransport;
using platform::TlsFailure;
using platform::TlsOptions;
using support::TestCertificates;
using support::TlsSinkProcess;

TlsOptions Trusting(const std::string& host, const std::string& caFile) {
  TlsOptions options;
  options.hostName = host;
  options.caFile = caFile;
  return options;
}

struct CertificateCase {
  const char* name;
  const char* certificate;  // what the peer shows
  const char* host;         // the name dialled and checked
  bool trustTestCa;         // else the system's store
  bool passes;
  TlsFailure failure;
  const char* reason;
  friend void PrintTo(const CertificateCase& c, std::ostream* os) { *os << c.name; }
};

class Certificates : public testing::TestWithParam<CertificateCase> {
 protected:
  void SetUp() override { ASSERT_FALSE(TestCertificates::Folder().empty()) << "openssl made no certificates"; }
};

TEST_P(Certificates, PassOrFailWithTheirReason) {
  const CertificateCase& c = GetParam();
  TlsSinkProcess sink(c.certificate);
  ASSERT_NE(sink.Port(), 0);
  TcpTransport transport;
  transport.SetReadTimeout(5000);
  transport.Open(c.host, sink.Port(), 5000, platform::IPVersion::IPv4);
  const TlsOptions options = Trusting(c.host, c.trustTestCa ? TestCertificates::File("ca.pem") : "");
  if (c.passes) {
    transport.StartTls(options);
    EXPECT_TRUE(transport.TlsActive());
    EXPECT_EQ(transport.ReadLn(), "220 sink.test ESMTP");
    transport.WriteLine("QUIT");
    EXPECT_EQ(transport.ReadLn(), "221 2.0.0 bye");
    EXPECT_THROW(transport.ReadLn(), platform::EConnClosedGracefully);
    return;
  }
  try {
    transport.StartTls(options);
    ADD_FAILURE() << "the handshake passed";
  } catch (const platform::ETlsError& e) {
    EXPECT_EQ(e.Reason(), c.failure) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
  }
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
  for (int session = 0; session < 2; ++session) {
    transport.Open("localhost", sink.Port(), 5000, platform::IPVersion::IPv4);
    transport.StartTls(Trusting("localhost", TestCertificates::File("ca.pem")));
    EXPECT_EQ(transport.ReadLn(), "220 sink.test ESMTP");
    EXPECT_FALSE(transport.LocalAddress().empty());
    const std::size_t sends = transport.SendCalls();
    transport.BeginBatch();
    for (const char* line : {"RSET", "MAIL FROM:<a@b.test>", "RCPT TO:<c@d.test>", "DATA"}) transport.WriteLine(line);
    transport.EndBatch();
    EXPECT_EQ(transport.SendCalls() - sends, 1u);
    for (const char* reply : {"250 2.0.0 ok", "250 2.0.0 ok", "250 2.0.0 ok", "354 go ahead"}) {
      EXPECT_EQ(transport.ReadLn(), reply);
    }
    transport.Close();
    EXPECT_FALSE(transport.TlsActive());
  }
}

}  // namespace
}  // namespace platformtest
