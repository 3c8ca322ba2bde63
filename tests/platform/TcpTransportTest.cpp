/*
 * Tests ReceiveBuffer, which splits received bytes into lines, and TcpTransport, which reads and
 * writes those lines over TCP, against scripted, silent or TLS-speaking peers on loopback. The
 * buffer cases feed bytes chunk by chunk and drain every finished line after each chunk. The
 * transport cases cover line ends, peer close, read, send and connect time limits, line length,
 * batched and buffered sends, refused reuse, and the exception type and text each failure gives.
 * The last group runs a waiting call on another thread and checks that Interrupt from the test
 * thread ends it long before its limit.
 */
#include "platform/TcpTransport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeSmtpServer.h"
#include "SmtpScript.h"
#include "FreePort.h"
#include "SilentServer.h"
#include "TlsSinkProcess.h"
#include "platform/TransportErrors.h"

namespace {

using platform::ReceiveBuffer;
using platform::TcpTransport;
using support::FakeSmtpServer;
using support::SmtpScript;
using support::SilentServer;
using namespace std::chrono_literals;

// ---- line splitting, fed chunk by chunk as the network may deliver it

struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> lines;
  // Only its length is compared with what the buffer still holds.
  std::string left;  // bytes still waiting after the last line
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class ReceiveBufferSplit : public testing::TestWithParam<SplitCase> {};

// Lines are drained after every chunk, so a line split across chunks comes out only once its LF
// has arrived.
TEST_P(ReceiveBufferSplit, GivesLinesWithoutTheirEnds) {
  ReceiveBuffer buffer;
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& chunk : GetParam().chunks) {
    buffer.Append(chunk);
    while (buffer.TakeLine(line)) lines.push_back(line);
  }
  EXPECT_EQ(lines, GetParam().lines);
  EXPECT_EQ(buffer.Size(), GetParam().left.size());
}

// A CR is dropped only right before LF, a bare LF ends a line, and bytes such as NUL or 0xFF pass
// unchanged; in the third case "250 next" has no LF yet and stays in the buffer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveBufferSplit,
    testing::Values(
        SplitCase{"CrLfAndBareLf", {"a\r\nb\n\r\n"}, {"a", "b", ""}, ""},
        SplitCase{"OnlyTheCrBeforeLfGoes", {"c\r\r\nd\re\r\n"}, {"c\r", "d\re"}, ""},
        SplitCase{"SplitInsideTheLineEnd", {"250 o", "k\r", "\n25", "0 next"}, {"250 ok"}, "250 next"},
        SplitCase{"BytesKeptAsTheyAre", {std::string("\xD6\xD0\x00\xFF\n", 5)}, {std::string("\xD6\xD0\x00\xFF", 4)}, ""},
        SplitCase{"NoLineYet", {"220 no end"}, {}, "220 no end"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
  const char* name;
  std::string bytes;
  bool exceeded;
  friend void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }
};

class ReceiveBufferLength : public testing::TestWithParam<LengthCase> {};

TEST_P(ReceiveBufferLength, LimitsTheLine) {
  ReceiveBuffer buffer;
  buffer.Append(GetParam().bytes);
  std::string line;
  if (GetParam().exceeded) {
    EXPECT_THROW(buffer.TakeLine(line), platform::EReadLnMaxLineLengthExceeded);
  } else {
    EXPECT_NO_THROW(buffer.TakeLine(line));
  }
}

constexpr std::size_t kMax = ReceiveBuffer::kMaxLineLength;

// kMax counts the line without its end: kMax bytes plus CRLF or LF pass, kMax bytes plus a lone CR
// still wait, and kMax + 1 bytes fail even with no line end yet received.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveBufferLength,
    testing::Values(LengthCase{"LongestWithCrLf", std::string(kMax, 'x') + "\r\n", false},
                    LengthCase{"LongestWithLf", std::string(kMax, 'x') + "\n", false},
                    LengthCase{"LongestStillWaitingForLf", std::string(kMax, 'x') + "\r", false},
                    LengthCase{"OneTooLong", std::string(kMax + 1, 'x') + "\r\n", true},
                    LengthCase{"TooLongWithoutEnd", std::string(kMax + 2, 'x'), true}),
    [](const auto& info) { return std::string(info.param.name); });

// Each line arrives as its first three bytes and then the rest with CRLF, and i % 97 varies the
// length from 0 to 96 extra dots.
TEST(ReceiveBuffer, KeepsLinesWholeAcrossManyChunks) {
  ReceiveBuffer buffer;
  std::string expected;
  std::string line;
  std::vector<std::string> lines;
  for (int i = 0; i < 2000; ++i) {
    const std::string text = "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), '.');
    buffer.Append(text.substr(0, 3));
    buffer.Append(text.substr(3) + "\r\n");
    while (buffer.TakeLine(line)) lines.push_back(line);
    ASSERT_EQ(lines.back(), text);
  }
  EXPECT_TRUE(buffer.Empty());
}

// ---- the transport against a scripted server on loopback

int FreePort() { return support::UnusedLoopbackPort(); }

class TcpTransportTest : public testing::Test {
 protected:
  // Connect limit 2000 and read limit 5000, both milliseconds as kLimitMs shows.
  void Open(const FakeSmtpServer& server) {
    transport.Open("127.0.0.1", server.Port(), 2000, platform::IPVersion::IPv4);
    transport.SetReadTimeout(5000);
  }
  TcpTransport transport;
};

TEST_F(TcpTransportTest, ReadsLinesAndWritesCrLf) {
  // The reply mixes a bare LF and a CRLF, and the script hears "EHLO x" only if WriteLine ended it
  // as a line.
  FakeSmtpServer server({SmtpScript().Say("220 hi").Hear("EHLO x").SayRaw("250-a\n250 b\r\n")});
  Open(server);
  EXPECT_EQ(transport.ReadLn(), "220 hi");
  transport.WriteLine("EHLO x");
  EXPECT_EQ(transport.ReadLn(), "250-a");
  EXPECT_EQ(transport.ReadLn(), "250 b");
  transport.Close();
  ASSERT_TRUE(server.Finish());
}

// Finish returns only after the script has closed its side, so the close is certain before the
// first read.
TEST_F(TcpTransportTest, PeerCloseIsNoticedAfterTheLastBytesAreRead) {
  FakeSmtpServer server({SmtpScript().Say("421 bye").Close()});
  Open(server);
  ASSERT_TRUE(server.Finish());
  // While a received line is still buffered the transport counts as connected; after it is taken,
  // a read throws EConnClosedGracefully and a write ENotConnected.
  EXPECT_TRUE(transport.Connected()) << "a line is still waiting";
  EXPECT_EQ(transport.ReadLn(), "421 bye");
  EXPECT_FALSE(transport.Connected());
  try {
    transport.ReadLn();
    FAIL() << "read after close";
  } catch (const platform::EConnClosedGracefully& e) {
    EXPECT_STREQ(e.what(), "Connection Closed Gracefully.");
  }
  try {
    transport.WriteLine("QUIT");
    FAIL() << "write after close";
  } catch (const platform::ENotConnected& e) {
    EXPECT_STREQ(e.what(), "Not Connected");
  }
}

TEST_F(TcpTransportTest, ReadTimesOutWhenTheServerIsSilent) {
  FakeSmtpServer server({SmtpScript().SayRaw("220 no line end")});
  Open(server);
  // The server never ends its line, so ReadLn can only stop at this 100 ms limit, and the timeout
  // leaves the connection open.
  transport.SetReadTimeout(100);
  try {
    transport.ReadLn();
    FAIL() << "no timeout";
  } catch (const platform::EReadTimeout& e) {
    EXPECT_STREQ(e.what(), "Read Timeout");
  }
  EXPECT_TRUE(transport.Connected());
  transport.Close();
  EXPECT_TRUE(server.Finish());
}

// The greeting is read with a short grace; the socket keeps that limit for
// the next read, which must still wait out its own.
TEST_F(TcpTransportTest, ReplyLaterThanAnEarlierShortWaitStillArrives) {
  FakeSmtpServer server({SmtpScript().Say("220 hi").Hear("EHLO x").Stall(400ms).Say("250 late").Hear("NOOP").Stall(
      300ms).Say("250 later")});
  Open(server);
  // This 100 ms deadline must not carry over: the following ReadLn waits out a 400 ms stall under
  // the fixture's 5000 ms limit.
  EXPECT_EQ(transport.ReadLnUntil(std::chrono::steady_clock::now() + 100ms), "220 hi");
  transport.WriteLine("EHLO x");
  EXPECT_EQ(transport.ReadLn(), "250 late");
  transport.WriteLine("NOOP");
  EXPECT_EQ(transport.ReadLn(), "250 later");
  transport.Close();
  EXPECT_TRUE(server.Finish());
}

TEST_F(TcpTransportTest, TricklingServerCannotStretchTheReadTimeout) {
  SmtpScript trickle;
  // Sixty one-byte pieces, 50 ms apart, never ending a line.
  for (int i = 0; i < 60; ++i) trickle.SayRaw("2").Stall(50ms);  // three seconds, never a line end
  FakeSmtpServer server({trickle});
  Open(server);
  transport.SetReadTimeout(200);
  EXPECT_THROW(transport.ReadLn(), platform::EReadTimeout);
  // The 200 ms limit covers the whole line, not each byte, so the read ends while script 0 is
  // still playing.
  EXPECT_FALSE(server.Played(0)) << "the read waited for the whole trickle";
  transport.Close();
}

// The server reads nothing, and the 200 ms set with SetReadTimeout also ends the send, as
// ESocketError carrying ETIMEDOUT.
TEST_F(TcpTransportTest, SendToAServerThatStopsReadingEndsWithTheTimeLimit) {
  FakeSmtpServer server({SmtpScript().Stall(10s)});
  Open(server);
  transport.SetReadTimeout(200);
  try {
    transport.Write(std::string(64 * 1024 * 1024, 'x'));  // more than both socket buffers hold
    FAIL() << "the whole text went out";
  } catch (const platform::ESocketError& e) {
    EXPECT_EQ(e.LastError(), ETIMEDOUT);
  }
  transport.Close();
}

TEST_F(TcpTransportTest, OverlongLineFailsWithoutWaitingForItsEnd) {
  // Twice kMax bytes with no line end: ReadLn throws once the limit is passed rather than waiting
  // for the end.
  FakeSmtpServer server({SmtpScript().SayRaw(std::string(kMax * 2, 'x'))});
  Open(server);
  EXPECT_THROW(transport.ReadLn(), platform::EReadLnMaxLineLengthExceeded);
  transport.Close();
  EXPECT_TRUE(server.Finish());
}

TEST_F(TcpTransportTest, BatchLeavesInOneSendWhenItEnds) {
  // Hear with three lines checks that they arrive in this order.
  FakeSmtpServer server({SmtpScript().Hear({"RSET", "MAIL FROM:<a@b>", "RCPT TO:<c@d>"}).Say("250 all three")});
  Open(server);
  const std::size_t before = transport.SendCalls();
  transport.BeginBatch();
  transport.WriteLine("RSET");
  // Batches nest: the inner EndBatch sends nothing, and only the outer one sends, in a single send
  // call.
  transport.BeginBatch();  // the writer's header block inside the envelope
  transport.WriteLine("MAIL FROM:<a@b>");
  transport.EndBatch();
  transport.WriteLine("RCPT TO:<c@d>");
  EXPECT_EQ(transport.SendCalls(), before);
  transport.EndBatch();
  EXPECT_EQ(transport.SendCalls(), before + 1);
  EXPECT_EQ(transport.ReadLn(), "250 all three");
  transport.Close();
  ASSERT_TRUE(server.Finish());
}

TEST_F(TcpTransportTest, BatchEndsEvenWhenItsSendFails) {
  // The server resets only once it has heard the client, so the reset can
  // never race the connect itself.
  FakeSmtpServer server({SmtpScript().Hear("NOOP").Reset()});
  Open(server);
  transport.WriteLine("NOOP");
  // Finish returns after the reset, so the batched send below meets a reset connection.
  ASSERT_TRUE(server.Finish());
  transport.BeginBatch();
  transport.WriteLine("RSET");
  EXPECT_THROW(transport.EndBatch(), platform::ESocketError);
  // No batch left open: the next line is sent (and fails) at once instead
  // of being collected for ever.
  const std::size_t before = transport.SendCalls();
  // The batch did not stay open after the failed send, so this line is sent at once and fails too.
  EXPECT_THROW(transport.WriteLine("NOOP"), platform::EMailException);
  EXPECT_GT(transport.SendCalls(), before);
}

TEST_F(TcpTransportTest, BufferedWritesLeaveBeforeTheNextRead) {
  FakeSmtpServer server({SmtpScript().Hear({"Subject: x", "", "."}).Say("250 queued")});
  Open(server);
  const std::size_t before = transport.SendCalls();
  // Buffered writes, including the empty line, are held until the next read.
  transport.BeginBuffering();
  transport.WriteLine("Subject: x");
  transport.Write("");
  transport.WriteLine("");
  transport.WriteLine(".");
  EXPECT_EQ(transport.SendCalls(), before);
  // ReadLn sends the held lines before it waits, or the server would never reply; EndBuffering
  // then has nothing left, so one send call covers everything.
  EXPECT_EQ(transport.ReadLn(), "250 queued");
  transport.EndBuffering();
  EXPECT_EQ(transport.SendCalls(), before + 1);
  transport.Close();
  ASSERT_TRUE(server.Finish());
}

TEST_F(TcpTransportTest, OpenTwiceIsRefusedAndReopenAfterCloseWorks) {
  // One script for each connection, played in the order the connections come.
  FakeSmtpServer server({SmtpScript().Say("220 one"), SmtpScript().Say("220 two")});
  Open(server);
  try {
    // The refused second Open leaves the first connection in use, as the greeting read next shows.
    Open(server);
    FAIL() << "opened twice";
  } catch (const platform::EAlreadyConnected& e) {
    EXPECT_STREQ(e.what(), "Already connected.");
  }
  EXPECT_EQ(transport.ReadLn(), "220 one");
  transport.Close();
  EXPECT_FALSE(transport.Connected());
  Open(server);
  EXPECT_EQ(transport.ReadLn(), "220 two");
  transport.Close();
  EXPECT_TRUE(server.Finish());
}

TEST_F(TcpTransportTest, ClosedOrNeverOpenedTransportRefusesIo) {
  try {
    transport.WriteLine("NOOP");
    FAIL() << "wrote without a connection";
  } catch (const platform::ENotConnected& e) {
    EXPECT_STREQ(e.what(), "Not Connected");
  }
  EXPECT_THROW(transport.ReadLn(), platform::ENotConnected);
  EXPECT_FALSE(transport.Connected());
}

TEST(TcpTransportConnect, RefusedConnectionGivesTheSystemErrorAndText) {
  // Limit 0 connects without a limit; 2000 connects with one. Both must report ECONNREFUSED and
  // the text "Socket Error # <number>" followed by CRLF and the system's message.
  for (int limit : {0, 2000}) {  // a blocking connect, and one with a limit
    TcpTransport transport;
    try {
      transport.Open("127.0.0.1", FreePort(), limit, platform::IPVersion::IPv4);
      FAIL() << "connected to a closed port";
    } catch (const platform::ESocketError& e) {
      EXPECT_EQ(e.LastError(), ECONNREFUSED);
      EXPECT_EQ(std::string(e.what()), "Socket Error # " + std::to_string(ECONNREFUSED) + "\r\nConnection refused");
    }
    EXPECT_FALSE(transport.IsOpen());
  }
}

TEST(TcpTransportConnect, NameThatDoesNotResolveGivesTheResolversErrorAndText) {
  TcpTransport transport;
  try {
    // The empty name fails in getaddrinfo with EAI_NONAME, and the message uses gai_strerror
    // instead of the errno text.
    transport.Open("", 25, 0, platform::IPVersion::IPv4);  // an empty SMTP setting; resolved without DNS
    FAIL() << "resolved an empty name";
  } catch (const platform::ESocketError& e) {
    EXPECT_EQ(std::string(e.what()), "Socket Error # " + std::to_string(EAI_NONAME) + "\r\n" + gai_strerror(EAI_NONAME));
  }
  EXPECT_FALSE(transport.IsOpen());
}

TEST(TcpTransportConnect, ConnectsWithoutALimit) {
  FakeSmtpServer server({SmtpScript().Say("220 hi")});
  TcpTransport transport;
  // A host name, not an address, with limit 0.
  transport.Open("localhost", server.Port(), 0, platform::IPVersion::IPv4);
  EXPECT_EQ(transport.ReadLn(), "220 hi");
  transport.Close();
  EXPECT_TRUE(server.Finish());
}

TEST(TcpTransportConnect, ConnectTimesOutWhenTheServerDoesNotAnswer) {
  // A listener whose accept queue is full drops further SYNs, so a connect
  // to it waits: a server that does not answer, on loopback.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address is zeroed, so port 0 lets the system choose a port, which getsockname then reads
  // back.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::vector<int> fillers;
  // Backlog 0 plus these non-blocking connects fill the accept queue; the 50 ms sleep gives them
  // time to settle before the real connect.
  for (int i = 0; i < 4; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  usleep(50 * 1000);

  TcpTransport transport;
  try {
    transport.Open("127.0.0.1", ntohs(address.sin_port), 200, platform::IPVersion::IPv4);
    FAIL() << "connected to a full listener";
  } catch (const platform::EConnectTimeout& e) {
    EXPECT_STREQ(e.what(), "Connect timed out.");
  }
  EXPECT_FALSE(transport.IsOpen());
  for (int fd : fillers) close(fd);
  close(listener);
}

// ---- an interrupt from another thread ends the wait of every phase

// Limits far beyond what a test may take: a wait that ends soon after the
// interrupt cannot have been ended by its limit.
constexpr int kLimitMs = 30000;
// A third of kLimitMs, so a wait that ended by its own limit fails the check.
constexpr auto kWellWithinTheLimit = 10s;

enum class Phase { Connect, Reply, Send, ImplicitTlsHandshake, StartTlsHandshake, DribbledTlsHandshake };

struct InterruptCase {
  const char* name;
  Phase phase;
  friend void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }
};

// Verification is off so the local peers' certificates are accepted.
platform::TlsOptions AnyCertificate() {
  platform::TlsOptions options;
  options.hostName = "localhost";
  options.verify = false;
  return options;
}

// A peer that keeps the transport waiting in `phase` for as long as the
// limits allow.
class StalledPeer {
 public:
  // Connect uses a server that never answers connects; Reply, Send and ImplicitTlsHandshake use
  // one that accepts and then stays silent.
  explicit StalledPeer(Phase phase) {
    if (phase == Phase::DribbledTlsHandshake) {
      // Never quiet for long: only the interrupt can end the handshake.
      dribbling_ = std::make_unique<support::DribblingTlsPeer>("handshake");
    } else if (phase == Phase::StartTlsHandshake) {
      // Greets in the clear, then never answers the TLS client's hello.
      scripted_ = std::make_unique<FakeSmtpServer>(std::vector<SmtpScript>{SmtpScript().Say("220 ready").HearTlsHello()});
    } else {
      silent_ = std::make_unique<SilentServer>(phase == Phase::Connect ? SilentServer::Kind::NotAnsweringConnects
                                                                      : SilentServer::Kind::AnsweringConnects);
    }
  }
  // Exactly one of the three peers exists, the one the constructor chose.
  int Port() const {
    if (dribbling_) return dribbling_->Port();
    return scripted_ ? scripted_->Port() : silent_->Port();
  }

 private:
  std::unique_ptr<support::DribblingTlsPeer> dribbling_;
  std::unique_ptr<SilentServer> silent_;
  std::unique_ptr<FakeSmtpServer> scripted_;
};

// The read limit is set before Open so that every phase, connect included, waits kLimitMs at most;
// for Phase::Connect, Open itself is the wait.
void WaitIn(Phase phase, TcpTransport& transport, int port) {
  transport.SetReadTimeout(kLimitMs);
  transport.Open("127.0.0.1", port, kLimitMs, platform::IPVersion::IPv4);
  switch (phase) {
    case Phase::Connect:
      return;
    case Phase::Reply:
      transport.ReadLn();
      return;
    case Phase::Send:
      // Far more than the buffers of both ends hold, to a peer that reads nothing.
      transport.Write(std::string(std::size_t{64} << 20, 'x'));
      return;
    case Phase::ImplicitTlsHandshake:
    case Phase::DribbledTlsHandshake:
      transport.StartTls(AnyCertificate());
      return;
    case Phase::StartTlsHandshake:
      transport.ReadLn();
      transport.StartTls(AnyCertificate());
      return;
  }
}

class InterruptDuring : public testing::TestWithParam<InterruptCase> {};

// WaitIn runs on its own thread while the test thread sleeps 300 ms and then calls Interrupt.
// failure is "none" when WaitIn returned normally, and endedByItself shows whether the peer failed
// to hold the wait.
TEST_P(InterruptDuring, EndsTheWaitWellWithinItsLimit) {
  const StalledPeer peer(GetParam().phase);
  TcpTransport transport;
  std::atomic<bool> ended{false};
  std::string failure;
  const auto started = std::chrono::steady_clock::now();
  std::thread waiter([&] {
    try {
      WaitIn(GetParam().phase, transport, peer.Port());
      failure = "none";
    } catch (const platform::EMailException& e) {
      failure = e.what();
    }
    ended = true;
  });
  std::this_thread::sleep_for(300ms);
  const bool endedByItself = ended;
  transport.Interrupt();
  waiter.join();
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_FALSE(endedByItself) << "the peer did not hold the wait: " << failure;
  EXPECT_NE(failure, "none");
  EXPECT_LT(took, kWellWithinTheLimit) << "the wait ran to its limit: " << failure;
}

INSTANTIATE_TEST_SUITE_P(Phases, InterruptDuring,
                         testing::Values(InterruptCase{"ConnectThatIsNeverAnswered", Phase::Connect},
                                         InterruptCase{"ReplyThatNeverComes", Phase::Reply},
                                         InterruptCase{"SendToAPeerThatReadsNothing", Phase::Send},
                                         InterruptCase{"ImplicitTlsHandshake", Phase::ImplicitTlsHandshake},
                                         InterruptCase{"StartTlsHandshake", Phase::StartTlsHandshake},
                                         InterruptCase{"DribbledTlsHandshake", Phase::DribbledTlsHandshake}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop that comes before the connect has begun must not be lost: the
// transport is done with, and its connect fails at once.
TEST(TcpTransportInterrupt, ConnectAfterTheInterruptFailsAtOnce) {
  // The answering server shows the connect is refused even where it would succeed: both ports must
  // give ECONNABORTED quickly and leave the transport closed.
  const SilentServer silent(SilentServer::Kind::NotAnsweringConnects);
  FakeSmtpServer answering({SmtpScript().Say("220 hi")});
  for (const int port : {silent.Port(), answering.Port()}) {
    TcpTransport transport;
    transport.Interrupt();
    const auto started = std::chrono::steady_clock::now();
    try {
      transport.Open("127.0.0.1", port, kLimitMs, platform::IPVersion::IPv4);
      ADD_FAILURE() << "connected after the interrupt";
    } catch (const platform::ESocketError& e) {
      EXPECT_EQ(e.LastError(), ECONNABORTED);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, kWellWithinTheLimit);
    EXPECT_FALSE(transport.IsOpen());
  }
}

}  // namespace
