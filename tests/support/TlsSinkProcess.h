#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace support {

// The throwaway certificates of make_test_certs.sh, made by the build in
// its own tree; Folder() is empty when they are not there.
class TestCertificates {
 public:
  static std::filesystem::path Folder() {
    const std::filesystem::path folder = BULKMAIL_TEST_CERTS_DIR;
    std::error_code ignored;
    return std::filesystem::exists(folder / "ca.pem", ignored) ? folder : std::filesystem::path();
  }
  static std::string File(const std::string& name) { return (std::filesystem::path(BULKMAIL_TEST_CERTS_DIR) / name).string(); }
};

// A server program that prints its loopback port as the first line of its
// standard output, stopped when this object goes. Port() is 0 when it did
// not start.
class PortServerProcess {
 public:
  explicit PortServerProcess(const std::vector<std::string>& argv) {
    int out[2];
    if (argv.empty() || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const bool spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (!spawned) pid_ = -1;
    FILE* from = fdopen(out[0], "r");
    if (from == nullptr || std::fscanf(from, "%d", &port_) != 1) port_ = 0;
    if (from != nullptr) std::fclose(from);
  }
  ~PortServerProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  PortServerProcess(const PortServerProcess&) = delete;
  PortServerProcess& operator=(const PortServerProcess&) = delete;

  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The TLS sink (tls_sink.cpp) serving one certificate of TestCertificates
// on a free loopback port; `mode` is empty for TLS from the first byte, or
// "starttls" or "starttls-inject".
class TlsSinkProcess : public PortServerProcess {
 public:
  explicit TlsSinkProcess(const std::string& certificate, const std::string& mode = "")
      : PortServerProcess(Arguments(certificate, mode)) {}

 private:
  static std::vector<std::string> Arguments(const std::string& certificate, const std::string& mode) {
    std::vector<std::string> argv{BULKMAIL_TLS_SINK, TestCertificates::File(certificate + ".pem"),
                                  TestCertificates::File(certificate + ".key")};
    if (!mode.empty()) argv.push_back(mode);
    return argv;
  }
};

#ifdef BULKMAIL_TEST_SUPPORT_DIR
// A TLS peer for "localhost" that sends a byte a second
// (dribbling_tls_peer.py): its part of the handshake ("handshake"), or,
// after a quick handshake, the record of its greeting ("greeting").
class DribblingTlsPeer : public PortServerProcess {
 public:
  explicit DribblingTlsPeer(const std::string& mode)
      : PortServerProcess({"/usr/bin/python3", std::string(BULKMAIL_TEST_SUPPORT_DIR) + "/dribbling_tls_peer.py",
                           TestCertificates::File("localhost.pem"), TestCertificates::File("localhost.key"), mode}) {}
};
#endif

}  // namespace support
