#pragma once
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunProgram.h"

namespace support {

// A private Postfix on two loopback ports (postfix_instance.sh): STARTTLS
// on one, TLS from the first byte on the other, both with the test CA's
// "localhost" certificate; AUTH PLAIN and LOGIN only after TLS; strict
// greeting, pipelining and 8BITMIME rules; a 100 KB size limit; mail only
// from a logged-in client, to any address at example.org, .com or .net.
//
// Shared() starts it at the first use in a test process and stops it when
// the process ends; a process that crashes leaves nothing behind either.
// Needs root and BULKMAIL_TEST_SUPPORT_DIR.
class PostfixInstance {
 public:
  // The one login: Cyrus SASL's user "campaign" in the realm "bulkmail.test".
  static constexpr const char* kLogin = "campaign@bulkmail.test";
  static constexpr const char* kPassword = "test pass 1";
  static constexpr std::size_t kSizeLimit = 102400;

  static PostfixInstance& Shared(const std::string& certsDir) {
    static PostfixInstance instance(certsDir);
    return instance;
  }

  PostfixInstance(const std::string& certsDir) {
    if (geteuid() != 0) {
      problem_ = "a private Postfix needs root";
      return;
    }
    char pattern[] = "/tmp/bulkmail-postfix-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      problem_ = "no folder for Postfix";
      return;
    }
    folder_ = pattern;
    const ProgramResult started = RunProgram({"/bin/bash", Script(), "start", folder_, certsDir + "/localhost.pem",
                                              certsDir + "/localhost.key", "campaign", "bulkmail.test", kPassword,
                                              std::to_string(getpid())});
    std::istringstream ports(started.output);
    ports >> smtpPort_ >> smtpsPort_;
    if (started.exitCode != 0 || smtpsPort_ <= 0) problem_ = "Postfix did not start (see the log above)";
  }
  ~PostfixInstance() {
    if (folder_.empty()) return;
    RunProgram({"/bin/bash", Script(), "stop", folder_});
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  PostfixInstance(const PostfixInstance&) = delete;
  PostfixInstance& operator=(const PostfixInstance&) = delete;

  // Empty when it runs; else why not, for a skip message.
  const std::string& Problem() const { return problem_; }
  int SmtpPort() const { return smtpPort_; }
  int SmtpsPort() const { return smtpsPort_; }

  // Every delivered message so far, oldest first, as stored: Postfix's
  // Return-Path, Delivered-To and Received lines, then the message as the
  // client sent it with LF line ends. Waits up to `wait` for at least
  // `count` messages (delivery follows the 250 to the final dot shortly).
  std::vector<std::string> Delivered(std::size_t count,
                                     std::chrono::milliseconds wait = std::chrono::seconds(20)) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::vector<std::filesystem::path> files = MaildirFiles();
    while (files.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      files = MaildirFiles();
    }
    std::vector<std::string> messages;
    for (const std::filesystem::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      messages.push_back(bytes.str());
    }
    return messages;
  }

  // Postfix's log of this instance, for a failure message.
  std::string Log() const {
    std::ifstream in(folder_ + "/maillog", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // The line Postfix logs when a session ends, with its command counts
  // (" ehlo=2 starttls=1 auth=1 mail=1 rcpt=1 data=1 quit=1 commands=8"):
  // of the first session that began after byte `logFrom` of the log, found
  // by its smtpd process, as an earlier session may end after that byte.
  // Waits up to `wait` for it; "" when it has not ended by then.
  std::string SessionEnd(std::size_t logFrom, std::chrono::milliseconds wait = std::chrono::seconds(20)) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    do {
      const std::string log = Log();
      const std::size_t connect = log.find("]: connect from ", logFrom);
      const std::size_t process = log.rfind("smtpd[", connect);
      if (connect != std::string::npos && process != std::string::npos) {
        const std::string end = log.substr(process, connect - process) + "]: disconnect from ";
        const std::size_t at = log.find(end, connect);
        if (at != std::string::npos) return log.substr(at, log.find('\n', at) - at);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
  }

 private:
  static std::string Script() { return std::string(BULKMAIL_TEST_SUPPORT_DIR) + "/postfix_instance.sh"; }

  // Maildir names start with the delivery time in seconds, then a counter
  // that grows within the second: sorted by time of change, then name.
  std::vector<std::filesystem::path> MaildirFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/mail/inbox/new", error)) {
      files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
      std::error_code ignored;
      const auto ta = std::filesystem::last_write_time(a, ignored);
      const auto tb = std::filesystem::last_write_time(b, ignored);
      return ta != tb ? ta < tb : a < b;
    });
    return files;
  }

  std::string folder_;
  std::string problem_;
  int smtpPort_ = 0;
  int smtpsPort_ = 0;
};

}  // namespace support
