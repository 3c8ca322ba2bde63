#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "RunProgram.h"

namespace support {

// A private Dovecot on two loopback ports (dovecot_instance.sh): STARTTLS
// on one, TLS from the first byte on the other, the test CA's "localhost"
// certificate, one passwd-file user and one maildir. Needs root and
// BULKMAIL_TEST_SUPPORT_DIR; stops when the object goes or the process ends.
class DovecotInstance {
 public:
  static constexpr const char* kLogin = "sender@example.org";
  static constexpr const char* kPassword = "imap pass 1";

  explicit DovecotInstance(const std::string& certsDir) {
    if (geteuid() != 0) {
      problem_ = "a private Dovecot needs root";
      return;
    }
    char pattern[] = "/tmp/bulkmail-dovecot-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      problem_ = "no folder for Dovecot";
      return;
    }
    folder_ = pattern;
    const ProgramResult started = RunProgram({"/bin/bash", Script(), "start", folder_, certsDir + "/localhost.pem",
                                              certsDir + "/localhost.key", kLogin, kPassword, std::to_string(getpid())});
    std::istringstream ports(started.output);
    ports >> imapPort_ >> imapsPort_;
    if (started.exitCode != 0 || imapsPort_ <= 0) problem_ = "Dovecot did not start: " + started.output;
  }
  ~DovecotInstance() {
    if (folder_.empty()) return;
    RunProgram({"/bin/bash", Script(), "stop", folder_});
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  DovecotInstance(const DovecotInstance&) = delete;
  DovecotInstance& operator=(const DovecotInstance&) = delete;

  const std::string& Problem() const { return problem_; }
  int ImapPort() const { return imapPort_; }
  int ImapsPort() const { return imapsPort_; }

  // The maildir of a folder: "" for INBOX, else the name as stored
  // (Maildir++: ".name", in IMAP's modified UTF-7).
  std::string Maildir(const std::string& storedName = "") const {
    return folder_ + "/maildir" + (storedName.empty() ? "" : "/." + storedName);
  }

  // Delivers a message into a folder as a mail server would: written in
  // tmp/, moved to new/, owned by the user Dovecot serves it as.
  void Deliver(const std::string& bytes, const std::string& storedName = "") {
    const std::string box = Maildir(storedName);
    for (const char* sub : {"", "/tmp", "/new", "/cur"}) {
      std::filesystem::create_directories(box + sub);
      Own(box + sub);
    }
    const std::string name = std::to_string(++delivered_) + "." + std::to_string(getpid()) + ".test";
    {
      std::ofstream(box + "/tmp/" + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    Own(box + "/tmp/" + name);
    std::filesystem::rename(box + "/tmp/" + name, box + "/new/" + name);
  }

 private:
  static std::string Script() { return std::string(BULKMAIL_TEST_SUPPORT_DIR) + "/dovecot_instance.sh"; }
  static void Own(const std::string& path) {
    if (chown(path.c_str(), 65534, 65534) != 0) throw std::runtime_error("cannot hand " + path + " to nobody");
  }

  std::string folder_;
  std::string problem_;
  int imapPort_ = 0;
  int imapsPort_ = 0;
  int delivered_ = 0;
};

}  // namespace support
