#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PythonPeer.h"

namespace support {

// Debian's aiosmtpd (aiosmtpd_server.py) on a free loopback port, saving
// what it receives into a folder of its own. Options as the script
// takes them: "--starttls", CERT, KEY; "--auth-after-tls"; ...
// Needs BULKMAIL_TEST_SUPPORT_DIR.
class AiosmtpdProcess {
 public:
  AiosmtpdProcess(const std::string& user, const std::string& password,
                  const std::vector<std::string>& options = {}) {
    char pattern[] = "/tmp/smtp-aiosmtpd-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    std::vector<std::string> argv{std::string(BULKMAIL_TEST_SUPPORT_DIR) + "/aiosmtpd_server.py", folder_, user,
                                  password};
    argv.insert(argv.end(), options.begin(), options.end());
    peer_ = std::make_unique<PythonPeer>(std::move(argv));
  }

  ~AiosmtpdProcess() {
    peer_.reset();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  AiosmtpdProcess(const AiosmtpdProcess&) = delete;
  AiosmtpdProcess& operator=(const AiosmtpdProcess&) = delete;

  int Port() const { return peer_ ? peer_->Port() : 0; }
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
  std::string folder_;
  std::unique_ptr<PythonPeer> peer_;
};

}  // namespace support
