#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The sending mailbox's account and the providers' IMAP servers: what the
// settings need, apart from the check itself, so that reading them links
// no IMAP client.
namespace mailbox {

// TLS from the first byte (993), or STARTTLS (143), which is required:
// a server that does not offer it gets no login in the clear.
enum class ImapSecurity { kTls, kStartTls };

struct ImapAccount {
  std::string host;
  int port = 993;
  ImapSecurity security = ImapSecurity::kTls;
  std::string login;     // by default the SMTP login: QQ's and 163's 授权码 serve IMAP too
  std::string password;
  std::string folder;    // read besides INBOX when not empty (UTF-8)
  std::string caFile;    // empty: the system's trusted issuers
  // The certificate the user trusts at this server though no trusted
  // issuer vouches for it ("SHA256:..."), as for the SMTP server.
  std::string pinnedFingerprint;
  int timeLimitSeconds = 300;  // the whole check of this server

  // The key of this mailbox's marks in MailboxState.
  std::string Key() const;
};

struct ImapPreset {
  const char* host;
  int port;
  ImapSecurity security;
};

// The IMAP server of a provider whose SMTP host is known, e.g.
// smtp.qq.com -> imap.qq.com:993.
std::optional<ImapPreset> ImapPresetForSmtpHost(std::string_view smtpHost);
const std::vector<ImapPreset>& ImapPresets();

}  // namespace mailbox
