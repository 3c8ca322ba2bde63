#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "campaign/ConnectionSettings.h"
#include "campaign/SendSettings.h"
#include "mailbox/MailboxCheck.h"

namespace campaign {

// Setup.ini, section SETUP: the one reader both faces use. The window shows
// the stored values in its fields and writes them back; the command line
// sends with them. Every rule that turns stored text into a connection
// lives here, so the two cannot read one file differently.
namespace setup_key {
inline constexpr const char* kSection = "SETUP";
inline constexpr const char* kServer = "SMTP";
inline constexpr const char* kUser = "USRNME";
inline constexpr const char* kPassword = "USRPWD";  // sealed, or plain in an old file
inline constexpr const char* kEmail = "EMAIL";
inline constexpr const char* kSender = "SENDER";
inline constexpr const char* kPort = "PORT";
inline constexpr const char* kSecurity = "SECURITY";
inline constexpr const char* kHeloName = "HELONAME";
inline constexpr const char* kRetries = "RETRIES";
inline constexpr const char* kRetryPause = "RETRYPAUSE";  // seconds
inline constexpr const char* kPerMinute = "PERMINUTE";
inline constexpr const char* kPerHour = "PERHOUR";
inline constexpr const char* kConnections = "CONNECTIONS";
inline constexpr const char* kReuseSession = "REUSESESSION";
inline constexpr const char* kPinnedCertificate = "TLSFINGERPRINT";  // "SHA256:..." of the server's own certificate
inline constexpr const char* kAttachmentLimit = "ATTACHMENTLIMIT";  // MB
inline constexpr const char* kSuppressBounces = "SUPPRESSBOUNCES";  // "0": a run lists no hard bounce

// The sending mailbox, read for bounces and unsubscribe replies.
inline constexpr const char* kImapServer = "IMAPSERVER";      // "host" or "host:port"; empty: the SMTP provider's
inline constexpr const char* kImapSecurity = "IMAPSECURITY";  // "SSL" (993, the default) or "STARTTLS" (143)
inline constexpr const char* kImapUser = "IMAPUSER";          // empty: the SMTP login
inline constexpr const char* kImapPassword = "IMAPPWD";       // sealed like USRPWD; empty: the SMTP password
inline constexpr const char* kImapFolder = "IMAPFOLDER";      // read besides INBOX
inline constexpr const char* kSoftBounceLimit = "SOFTBOUNCELIMIT";  // soft bounces that suppress, default 3

// What the user decided about one server, a key per server ("host:port",
// see ServerKey): the certificate trusted there, and whether a login may
// cross in the clear to a server that offers no encryption ("1" or "0").
// An older file's TLSFINGERPRINT still counts for every server.
inline constexpr const char* kCertificatesSection = "CERTIFICATES";
inline constexpr const char* kPlainLoginSection = "PLAINLOGIN";
}  // namespace setup_key

// A settings file whose values cannot make a connection. The text is the
// Chinese sentence both faces show (UTF-8).
class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The values as the file holds them: code page bytes, the password still
// sealed. A file saved as UTF-8 (with or without a byte order mark) has its
// texts converted to the code page, as every text behind the window is.
struct StoredSetup {
  std::string server;
  std::string user;
  std::string password;
  std::string email;
  std::string sender;
  std::string port;
  std::string security;
  std::string heloName;
  std::string pinnedCertificate;
  RunOptions run;
  bool runStored = false;  // the file holds the run options' keys
  std::string attachmentLimit;  // MB, as stored; empty: the default
};

// The run options of a user who has no Setup.ini yet: a row refused for a
// while (greylisting, a busy server) is tried twice more, the first time
// after five minutes. A file without the keys keeps RunOptions().
inline RunOptions NewFileRunOptions() {
  RunOptions options;
  options.retries = 2;
  options.retryPauseMs = 5 * 60 * 1000;
  return options;
}

// The largest file 添加 takes as an attachment when Setup.ini says nothing.
inline constexpr std::int64_t kDefaultAttachmentLimitMb = 50;

// The stored limit in bytes: a whole number of MB above 0, else the
// default.
std::int64_t AttachmentLimitOf(const StoredSetup& stored);
// The limit Setup.ini at `path` sets; the default when the file cannot be
// read.
std::int64_t ReadAttachmentLimit(const std::string& path);

// Whether a run lists the addresses servers call unknown: yes unless
// Setup.ini at `path` says SUPPRESSBOUNCES=0.
bool ReadSuppressesHardBounces(const std::string& path);

// Throws SetupError for a file that exists but cannot be read. A missing
// file reads as empty values.
StoredSetup ReadStoredSetup(const std::string& path);

// The security a stored word names; an empty word is 无. Throws SetupError
// for a word it does not know ("TLS", "yes"): guessing 无 could send the
// password in the clear.
Security SecurityOfStored(const std::string& word);
// The stored port, or the port that belongs to the security when none is
// stored. Throws SetupError for a port that is not 1 to 65535.
int PortOfStored(const std::string& port, Security security);

// The connection a stored file describes: a server written "host:port" or
// "[::1]:587" gives host and port (its port wins over PORT), the password
// unsealed. Throws SetupError naming what is wrong.
ConnectionSettings ConnectionOf(const StoredSetup& stored);

// What a run sends with: STARTTLS always required, the texts as the run
// wants them (the sender's name in UTF-8).
SendSettings SendSettingsOf(const ConnectionSettings& connection, const RunOptions& run);

// The whole road from file to settings, for a face without fields. Throws
// SetupError also for a missing file and for a file without a server.
SendSettings ReadSendSettings(const std::string& path);

// The run options' keys. Writes nothing while the options are the defaults
// and the file has never held them. Throws platform::IniFileError.
void WriteRunOptions(const std::string& path, const RunOptions& options);

// The mailbox check's account and rules: the IMAP keys, else the SMTP
// provider's IMAP server and the SMTP login (QQ's and 163's 授权码 serve
// IMAP too). Throws SetupError when no IMAP server can be named.
struct MailboxSetup {
  mailbox::ImapAccount account;
  mailbox::ApplyOptions options;
};
MailboxSetup ReadMailboxSetup(const std::string& path);

// The key of a server in the sections of per-server answers: the host in
// lower case as dialled (an IPv6 address without brackets), ':' and the port.
std::string ServerKey(const std::string& host, int port);
// The certificate the user trusts at that server; else the file's
// TLSFINGERPRINT; else empty.
std::string PinnedCertificateFor(const std::string& path, const std::string& host, int port);
// Throws platform::IniFileError.
void WritePinnedCertificate(const std::string& path, const std::string& host, int port,
                            const std::string& fingerprint);
// Whether the user let a login cross in the clear to that server; nothing
// when never asked.
std::optional<bool> PlainLoginAnswer(const std::string& path, const std::string& host, int port);
// Throws platform::IniFileError.
void WritePlainLoginAnswer(const std::string& path, const std::string& host, int port, bool allowed);

// Where the window keeps Setup.ini (platform::AppDataLocation's rule): the
// file the command line reads when it is given none.
std::string DefaultSetupPath();

}  // namespace campaign
