// One-message SMTP sessions with implicit TLS to the TLS sink on loopback:
// ours (connect, handshake with the certificate and host name checked,
// greeting, EHLO, the envelope, the message, ".", QUIT) against Python's
// smtplib.SMTP_SSL sending the same number of sessions of the same message
// to the same sink from one process, in turns, in the same run. The median
// round of each side counts.
//
//   tls_session_bench PORT CAFILE SESSIONS PAYLOAD_BYTES ROUNDS PEER_SCRIPT
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "mail/Message.h"
#include "smtp/Smtp.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Lines of 78 bytes, as the plain session benchmark sends.
std::string Payload(std::size_t bytes) {
  std::string body;
  for (int line = 1; body.size() < bytes; ++line) {
    std::string text = std::to_string(line % 10) + std::string(77, 'X');
    text.resize(std::min<std::size_t>(text.size(), bytes - body.size()));
    body += text + "\r\n";
  }
  return body;
}

double OurRound(int port, const std::string& caFile, int sessions, mail::TMessage& message) {
  smtp::TSMTP client;
  client.SetHost("localhost");
  client.SetPort(port);
  client.SetHeloName("bench.example");
  client.SetReadTimeout(10000);
  client.SetUseTLS(smtp::TUseTLS::utUseImplicitTLS);
  client.SetTlsCaFile(caFile);
  const auto start = Clock::now();
  for (int i = 0; i < sessions; ++i) {
    client.ConnectToServer();
    client.SendMail(message);
    client.DisconnectFromServer(true);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The seconds the peer reports for its sessions.
double PeerRound(const std::string& script, int port, const std::string& caFile, int sessions,
                 const std::string& payloadFile) {
  std::vector<std::string> args = {"/usr/bin/python3", script, std::to_string(port), caFile, std::to_string(sessions),
                                   payloadFile};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror("python3");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  FILE* from = fdopen(out[0], "r");
  double seconds = 0;
  const bool read = std::fscanf(from, "%lf", &seconds) == 1;
  std::fclose(from);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the Python peer failed\n");
    std::exit(1);
  }
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s PORT CAFILE SESSIONS PAYLOAD_BYTES ROUNDS PEER_SCRIPT\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string caFile = argv[2];
  const int sessions = std::atoi(argv[3]);
  const std::size_t payload = static_cast<std::size_t>(std::atol(argv[4]));
  const int rounds = std::max(5, std::atoi(argv[5]));
  const std::string script = argv[6];

  const std::string body = Payload(payload);
  const std::string payloadFile = "/tmp/tls_session_payload." + std::to_string(getpid());
  std::ofstream(payloadFile, std::ios::binary) << body;
  mail::TMessage message;
  message.From().SetAddress("from@example.com");
  message.Recipients().SetAddressListText("to@example.org");
  message.SetSubject("bench");
  message.SetBodyText(body);

  OurRound(port, caFile, std::max(1, sessions / 10), message);  // warm up both sides
  PeerRound(script, port, caFile, std::max(1, sessions / 10), payloadFile);
  std::vector<double> ours;
  std::vector<double> peer;
  for (int r = 0; r < rounds; ++r) {
    peer.push_back(PeerRound(script, port, caFile, sessions, payloadFile));
    ours.push_back(OurRound(port, caFile, sessions, message));
  }
  std::remove(payloadFile.c_str());
  const double peerPerSession = Median(peer) / sessions;
  const double ourPerSession = Median(ours) / sessions;
  std::printf("sessions %d, payload %zu bytes, median of %d rounds\n", sessions, payload, rounds);
  std::printf("smtplib.SMTP_SSL %.1f us/session\n", peerPerSession * 1e6);
  std::printf("TSMTP            %.1f us/session\n", ourPerSession * 1e6);
  std::printf("ratio tls_session %.2f\n", peerPerSession / ourPerSession);
  return 0;
}
