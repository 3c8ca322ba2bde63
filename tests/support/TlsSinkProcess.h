#pragma once
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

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

// The TLS sink (tls_sink.cpp) serving one certificate of TestCertificates
// on a free loopback port, stopped when this object goes; `mode` is empty
// for TLS from the first byte, or "starttls" or "starttls-inject". Port()
// is 0 when it did not start.
class TlsSinkProcess {
 public:
  explicit TlsSinkProcess(const std::string& certificate, const std::string& mode = "") {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string cert = TestCertificates::File(certificate + ".pem");
    const std::string key = TestCertificates::File(certificate + ".key");
    char* argv[] = {const_cast<char*>(BULKMAIL_TLS_SINK), const_cast<char*>(cert.c_str()),
                    const_cast<char*>(key.c_str()), mode.empty() ? nullptr : const_cast<char*>(mode.c_str()), nullptr};
    const bool spawned = posix_spawn(&pid_, BULKMAIL_TLS_SINK, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (!spawned) pid_ = -1;
    // The sink prints its port once it listens.
    FILE* from = fdopen(out[0], "r");
    if (from == nullptr || std::fscanf(from, "%d", &port_) != 1) port_ = 0;
    if (from != nullptr) std::fclose(from);
  }
  ~TlsSinkProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  TlsSinkProcess(const TlsSinkProcess&) = delete;
  TlsSinkProcess& operator=(const TlsSinkProcess&) = delete;

  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace support
