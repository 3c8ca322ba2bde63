#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace support {

// Debian's aiosmtpd (aiosmtpd_server.py) on a free loopback port, saving
// what it receives into a folder of its own. Its stdin is a pipe whose
// closing ends it, so it never outlives the test. Options as the script
// takes them: "--starttls", CERT, KEY; "--auth-after-tls"; ...
// Needs BULKMAIL_TEST_SUPPORT_DIR.
class AiosmtpdProcess {
 public:
  AiosmtpdProcess(const std::string& user, const std::string& password,
                  const std::vector<std::string>& options = {}) {
    char pattern[] = "/tmp/smtp-aiosmtpd-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    std::vector<std::string> argv{"/usr/bin/python3", std::string(BULKMAIL_TEST_SUPPORT_DIR) + "/aiosmtpd_server.py",
                                  folder_, user, password};
    argv.insert(argv.end(), options.begin(), options.end());
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      std::vector<char*> args;
      for (std::string& arg : argv) args.push_back(arg.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    stdin_ = toChild[1];
    port_ = ReadPort(fromChild[0]);
    close(fromChild[0]);
  }

  ~AiosmtpdProcess() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  AiosmtpdProcess(const AiosmtpdProcess&) = delete;
  AiosmtpdProcess& operator=(const AiosmtpdProcess&) = delete;

  int Port() const { return port_; }
  // N.eml (the message as received) or N.env (its envelope), N from 1.
  std::filesystem::path Saved(int number, const char* extension) const {
    return std::filesystem::path(folder_) / (std::to_string(number) + extension);
  }
  // One line per login that succeeded: the mechanism, then "tls" or "clear".
  std::string Logins() const { return ReadFile(std::filesystem::path(folder_) / "logins"); }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

 private:
  static int ReadPort(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return std::atoi(line.c_str());
  }

  std::string folder_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace support
