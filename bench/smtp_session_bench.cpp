// One-message SMTP sessions to Postfix's smtp-sink on loopback: ours
// (connect, greeting, EHLO, RSET, MAIL FROM, RCPT TO, DATA, the message,
// ".", QUIT) against Postfix's smtp-source sending the same number of
// one-message sessions of the same size to the same sink, in turns, in the
// same run. Each side's best round counts: the machine is shared, and the
// best round is the one least disturbed by others. CPU time per session is
// printed too, as a view that load does not blur.
//
//   smtp_session_bench SOURCE PORT SESSIONS PAYLOAD_BYTES ROUNDS
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mail/Message.h"
#include "smtp/Smtp.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The payload as smtp-source sends it: lines of 78 bytes.
std::string Payload(std::size_t bytes) {
  std::string body;
  for (int line = 1; body.size() < bytes; ++line) {
    std::string text = std::to_string(line % 10) + std::string(77, 'X');
    text.resize(std::min<std::size_t>(text.size(), bytes - body.size()));
    body += text + "\r\n";
  }
  return body;
}

double OurRound(int port, int sessions, mail::TMessage& message) {
  smtp::TSMTP client;
  client.SetHost("127.0.0.1");
  client.SetPort(port);
  client.SetHeloName("bench.example");
  client.SetReadTimeout(10000);
  const auto start = Clock::now();
  for (int i = 0; i < sessions; ++i) {
    client.ConnectToServer();
    client.SendMail(message);
    client.DisconnectFromServer(true);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double PeerRound(const char* source, int port, int sessions, std::size_t payload) {
  const std::string target = "127.0.0.1:" + std::to_string(port);
  const std::string count = std::to_string(sessions);
  const std::string length = std::to_string(payload);
  std::vector<std::string> args = {source,       "-s", "1", "-m", count, "-l", length, "-M", "bench.example",
                                   "-f",         "from@example.com", "-t", "to@example.org", target};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, source, nullptr, nullptr, argv.data(), environ) != 0) {
    std::perror("smtp-source");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "smtp-source failed\n");
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s SOURCE PORT SESSIONS PAYLOAD_BYTES ROUNDS\n", argv[0]);
    return 2;
  }
  const char* source = argv[1];
  const int port = std::atoi(argv[2]);
  const int sessions = std::atoi(argv[3]);
  const std::size_t payload = static_cast<std::size_t>(std::atol(argv[4]));
  const int rounds = std::atoi(argv[5]);

  mail::TMessage message;
  message.From().SetAddress("from@example.com");
  message.Recipients().SetAddressListText("to@example.org");
  message.SetBodyText(Payload(payload));

  OurRound(port, std::max(1, sessions / 10), message);  // warm up both sides
  PeerRound(source, port, std::max(1, sessions / 10), payload);
  // smtp-source spends tens of milliseconds starting up before its first
  // session; a run of one session measures that, and it is taken off, so
  // that only sessions are compared.
  double ours = 1e300;
  double peer = 1e300;
  double peerOne = 1e300;
  double ourCpu = 0;
  double peerCpu = 0;
  for (int r = 0; r < rounds; ++r) {
    peerOne = std::min(peerOne, PeerRound(source, port, 1, payload));
    double before = CpuSeconds(RUSAGE_CHILDREN);
    peer = std::min(peer, PeerRound(source, port, sessions, payload));
    peerCpu += CpuSeconds(RUSAGE_CHILDREN) - before;
    before = CpuSeconds(RUSAGE_SELF);
    ours = std::min(ours, OurRound(port, sessions, message));
    ourCpu += CpuSeconds(RUSAGE_SELF) - before;
  }
  const double peerPerSession = std::max(peer - peerOne, 1e-9) / (sessions - 1);
  const double ourPerSession = ours / sessions;
  const double total = static_cast<double>(sessions) * rounds;
  std::printf("sessions %d, payload %zu bytes, best of %d rounds\n", sessions, payload, rounds);
  std::printf("smtp-source %.3f s, of which %.1f ms start-up: %.1f us/session (cpu %.1f us/session)\n", peer,
              (peerOne - peerPerSession) * 1e3, peerPerSession * 1e6, peerCpu / total * 1e6);
  std::printf("TSMTP       %.3f s: %.1f us/session (cpu %.1f us/session)\n", ours, ourPerSession * 1e6,
              ourCpu / total * 1e6);
  std::printf("ratio smtp_session %.2f\n", peerPerSession / ourPerSession);
  return 0;
}
