/*
 * Reads and writes Setup.ini's SETUP section and its per-server sections, and turns the stored
 * text into connection, send and mailbox settings. ReadStoredSetup judges from the first bytes
 * whether the file is UTF-8 and brings its values to the code page. ConnectionOf then checks
 * security, port, server and password in that order, and SendSettingsOf and ReadMailboxSetup build
 * on its result. Errors are thrown as SetupError with a UTF-8 sentence, and stored bytes are
 * quoted in it through Shown.
 */
#include "campaign/SetupFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include "campaign/MessageComposer.h"
#include "campaign/ServerAddress.h"
#include "platform/AppDataLocation.h"
#include "platform/AsciiText.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/SecretProtector.h"
#include "platform/System.h"
#include "platform/TextDecoding.h"

namespace campaign {

namespace {

namespace key = setup_key;

// The integer run options and their keys, paired by name.
struct NumberKey {
  const char* name;
  int RunOptions::*field;
};
// ReadRunOptions and WriteRunOptions both loop over this table, so a key added here is read and
// written alike.
constexpr NumberKey kNumberKeys[] = {
    {key::kRetries, &RunOptions::retries},
    {key::kPerMinute, &RunOptions::perMinute},
    {key::kPerHour, &RunOptions::perHour},
    {key::kConnections, &RunOptions::connections},
};

// The whole text must be an integer: "", " 5" and "5x" give nothing. A leading minus is accepted,
// and values outside int's range fail.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The file's first bytes, to tell a UTF-8 file from a code page one; and a
// denial or a broken disk said as what it is, not as "no server".
std::string Head(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};  // no file yet: empty values
    throw SetupError("无法读取设置文件 " + path + "：" +
                     (errno == EACCES ? std::string("没有读取权限") : std::string(std::strerror(errno))));
  }
  // There is a single read of up to 64 KiB; a shorter result is kept as it is, which is enough for
  // the encoding guess.
  std::string head(64 * 1024, '\0');
  const ssize_t n = ::read(fd, head.data(), head.size());
  // errno is saved before close, which may change it.
  const int error = errno;
  ::close(fd);
  if (n < 0) throw SetupError("无法读取设置文件 " + path + "：" + std::strerror(error));
  head.resize(static_cast<std::size_t>(n));
  return head;
}

// A byte order mark decides at once. A file of pure ASCII counts as not UTF-8 and is read without
// conversion.
bool IsUtf8File(std::string_view head) {
  if (head.substr(0, 3) == "\xEF\xBB\xBF") return true;
  bool nonAscii = false;
  for (const char c : head) nonAscii = nonAscii || static_cast<unsigned char>(c) >= 0x80;
  // A code page file with Chinese in it is almost never valid UTF-8.
  return nonAscii && platform::IsValidUtf8(head);
}

RunOptions ReadRunOptions(const std::string& path, bool& stored) {
  const auto read = [&path](const char* name) { return platform::IniFile::ReadString(path, key::kSection, name, ""); };
  // A file that exists without the keys was written before retries were
  // offered: its runs keep going as they always went.
  RunOptions options = ::access(path.c_str(), F_OK) == 0 ? RunOptions() : NewFileRunOptions();
  stored = false;
  for (const NumberKey& number : kNumberKeys) {
    const std::string text = read(number.name);
    // Only the four numeric keys mark the options as stored; RETRYPAUSE and REUSESESSION do not.
    stored = stored || !text.empty();
    // A missing or unparsable value keeps the default: PERHOUR=abc leaves perHour as it was.
    options.*number.field = Number(text).value_or(options.*number.field);
  }
  // Seconds become milliseconds: RETRYPAUSE=30 gives 30000.
  if (const std::optional<int> seconds = Number(read(key::kRetryPause))) options.retryPauseMs = *seconds * 1000;
  // Any text other than "1", "true" included, turns session reuse off.
  options.reuseSession = read(key::kReuseSession) == "1";
  return options;
}

// A stored value (code page bytes) inside a sentence, which is UTF-8.
std::string Shown(const std::string& stored) { return platform::System::AnsiCodePage().ToUtf8Lenient(stored); }

std::string UnsealedPassword(const std::string& stored) {
  // Text that was never sealed passes through unchanged.
  if (!platform::SecretProtector::IsProtected(stored)) return stored;
  if (std::optional<std::string> plain = platform::SecretProtector::Unprotect(stored)) return *plain;
  throw SetupError(
      "无法解开设置文件中的密码：它由其他用户或已丢失的密钥保存，请在主程序中重新输入密码");
}

}  // namespace

StoredSetup ReadStoredSetup(const std::string& path) {
  const bool utf8 = IsUtf8File(Head(path));
  const platform::CodePage& codePage = platform::System::AnsiCodePage();
  // Values from a UTF-8 file are converted, so StoredSetup holds code page bytes either way.
  const auto read = [&](const char* name) {
    std::string value = platform::IniFile::ReadString(path, key::kSection, name, "");
    if (!utf8) return value;
    try {
      return codePage.FromUtf8(value);
    } catch (const std::exception&) {
      return value;  // a character the code page lacks: the field will refuse it
    }
  };
  StoredSetup stored;
  stored.server = read(key::kServer);
  stored.user = read(key::kUser);
  stored.password = read(key::kPassword);
  stored.email = read(key::kEmail);
  stored.sender = read(key::kSender);
  stored.port = read(key::kPort);
  stored.security = read(key::kSecurity);
  stored.heloName = read(key::kHeloName);
  stored.pinnedCertificate = read(key::kPinnedCertificate);
  // The run options bypass the converting reader; they are parsed only as numbers and flags.
  stored.run = ReadRunOptions(path, stored.runStored);
  stored.attachmentLimit = read(key::kAttachmentLimit);
  return stored;
}

std::int64_t AttachmentLimitOf(const StoredSetup& stored) {
  constexpr std::int64_t kMb = 1024 * 1024;
  const std::optional<int> megabytes = Number(platform::ascii::Trim(stored.attachmentLimit));
  // "20" gives 20 × 1048576 = 20971520 bytes; "0", "-3", "" or "abc" give the default of 50 MB,
  // 52428800 bytes. Because kMb is 64-bit, the product cannot overflow int.
  return (megabytes && *megabytes > 0 ? *megabytes : kDefaultAttachmentLimitMb) * kMb;
}

std::int64_t ReadAttachmentLimit(const std::string& path) {
  try {
    return AttachmentLimitOf(ReadStoredSetup(path));
  } catch (const std::exception&) {
    return AttachmentLimitOf(StoredSetup());
  }
}

bool ReadSuppressesHardBounces(const std::string& path) {
  try {
    // The default "1" covers a missing key. Only "0" after trimming turns suppression off, and a
    // read failure leaves it on.
    return platform::ascii::Trim(platform::IniFile::ReadString(path, key::kSection, key::kSuppressBounces, "1")) != "0";
  } catch (const std::exception&) {
    return true;
  }
}

Security SecurityOfStored(const std::string& word) {
  if (platform::ascii::Trim(word).empty()) return Security::None;
  if (const std::optional<Security> security = SecurityFromKeyword(word)) return *security;
  throw SetupError("设置文件中的加密方式 SECURITY=" + Shown(word) + " 无效：应为 NONE、STARTTLS 或 SSL");
}

int PortOfStored(const std::string& port, Security security) {
  const std::string_view text = platform::ascii::Trim(port);
  if (text.empty()) return StandardPort(security);
  const std::optional<int> number = Number(text);
  if (!number || *number < 1 || *number > 65535) {
    throw SetupError("设置文件中的端口 PORT=" + Shown(port) + " 无效：端口应是 1 到 65535 之间的数字");
  }
  return *number;
}

ConnectionSettings ConnectionOf(const StoredSetup& stored) {
  ConnectionSettings connection;
  // Security is resolved first, because the default port depends on it.
  connection.security = SecurityOfStored(stored.security);
  connection.port = PortOfStored(stored.port, connection.security);
  const ServerAddress server = ParseServerAddress(stored.server);
  if (!server.Ok()) throw SetupError("设置文件中的SMTP服务器“" + Shown(stored.server) + "”无效：" + server.error);
  connection.host = server.host;
  // A port inside the server text overrides PORT: SMTP=host:465 with PORT=25 gives 465. An empty
  // server gives an empty host without an error; ReadSendSettings rejects that, but this function
  // does not.
  if (server.port) connection.port = *server.port;
  connection.user = stored.user;
  // This may throw when the password cannot be unsealed.
  connection.password = UnsealedPassword(stored.password);
  connection.email = stored.email;
  connection.senderName = stored.sender;
  connection.heloName = std::string(platform::ascii::Trim(stored.heloName));
  return connection;
}

SendSettings SendSettingsOf(const ConnectionSettings& connection, const RunOptions& run) {
  SendSettings settings;
  settings.host = connection.host;
  settings.port = connection.port;
  settings.security = UseTlsOf(connection.security);
  // The other texts stay as code page bytes.
  settings.user = connection.user;
  settings.password = connection.password;
  settings.fromAddress = connection.email;
  // The name goes into the message only, whose texts are Unicode.
  settings.fromName = platform::System::AnsiCodePage().ToUtf8Lenient(connection.senderName);
  settings.greetingName = connection.heloName;
  settings.run = run;
  return settings;
}

SendSettings ReadSendSettings(const std::string& path) {
  // This check is needed because ReadStoredSetup reads a missing file as empty values.
  if (::access(path.c_str(), F_OK) != 0) throw SetupError("找不到设置文件：" + path);
  const StoredSetup stored = ReadStoredSetup(path);
  const ConnectionSettings connection = ConnectionOf(stored);
  if (connection.host.empty()) {
    throw SetupError("设置文件 " + path + " 中没有SMTP服务器：请在主程序“系统设置”中填写");
  }
  SendSettings settings = SendSettingsOf(connection, stored.run);
  // The pin is looked up under the final host and port, after any port in the server text has been
  // applied.
  settings.tlsPinnedFingerprint = PinnedCertificateFor(path, settings.host, settings.port);
  return settings;
}

void WriteRunOptions(const std::string& path, const RunOptions& options) {
  bool stored = false;
  // The file is read only to learn whether it already holds any numeric run key.
  ReadRunOptions(path, stored);
  // A user who never touched the options keeps the file as it always was.
  if (options == RunOptions() && !stored) return;
  for (const NumberKey& number : kNumberKeys) {
    platform::IniFile::WriteString(path, key::kSection, number.name, std::to_string(options.*number.field));
  }
  // The pause is stored in whole seconds, so 1500 ms is written as 1.
  platform::IniFile::WriteString(path, key::kSection, key::kRetryPause, std::to_string(options.retryPauseMs / 1000));
  platform::IniFile::WriteString(path, key::kSection, key::kReuseSession, options.reuseSession ? "1" : "0");
}

MailboxSetup ReadMailboxSetup(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) throw SetupError("找不到设置文件：" + path);
  const StoredSetup stored = ReadStoredSetup(path);
  const ConnectionSettings smtp = ConnectionOf(stored);
  const bool utf8 = IsUtf8File(Head(path));
  const auto read = [&](const char* name) { return platform::IniFile::ReadString(path, key::kSection, name, ""); };
  MailboxSetup setup;
  mailbox::ImapAccount& account = setup.account;
  const std::string security = read(key::kImapSecurity);
  // STARTTLS sets port 143; SSL, TLS or a blank value keep ImapAccount's defaults, and any other
  // word throws.
  if (platform::ascii::SameText(security, "STARTTLS")) {
    account.security = mailbox::ImapSecurity::kStartTls;
    account.port = 143;
  } else if (!security.empty() && !platform::ascii::SameText(security, "SSL") && !platform::ascii::SameText(security, "TLS")) {
    throw SetupError("设置文件中的 IMAPSECURITY=" + Shown(security) + " 无效：应为 SSL 或 STARTTLS");
  }
  const std::string server = read(key::kImapServer);
  if (!server.empty()) {
    const ServerAddress address = ParseServerAddress(server);
    if (!address.Ok()) throw SetupError("设置文件中的IMAP服务器“" + Shown(server) + "”无效：" + address.error);
    account.host = address.host;
    // A port in the server text overrides the one set above.
    if (address.port) account.port = *address.port;
  } else if (const std::optional<mailbox::ImapPreset> preset = mailbox::ImapPresetForSmtpHost(smtp.host)) {
    account.host = preset->host;
    account.port = preset->port;
    account.security = preset->security;
  } else {
    throw SetupError("设置文件中没有IMAP服务器：请在 SETUP 节中填写 IMAPSERVER（如 imap.example.com:993）");
  }
  // Trusted as the SMTP server's: in CERTIFICATES under this server's key.
  account.pinnedFingerprint = PinnedCertificateFor(path, account.host, account.port);
  account.login = read(key::kImapUser);
  // The login is IMAPUSER, else the SMTP user, else the sending address.
  if (account.login.empty()) account.login = smtp.user.empty() ? smtp.email : smtp.user;
  const std::string password = read(key::kImapPassword);
  // The SMTP password is already unsealed; only IMAPPWD needs unsealing here.
  account.password = password.empty() ? smtp.password : UnsealedPassword(password);
  const std::string folder = read(key::kImapFolder);
  // Unlike the texts of StoredSetup, the folder ends up in UTF-8: it is taken raw from a UTF-8
  // file and converted from the code page otherwise.
  account.folder = utf8 ? folder : Shown(folder);
  // A zero, negative or unparsable limit keeps the default.
  if (const std::optional<int> limit = Number(read(key::kSoftBounceLimit)); limit && *limit > 0)
    setup.options.softBounceLimit = *limit;
  return setup;
}

std::string ServerKey(const std::string& host, int port) {
  std::string_view name = platform::ascii::Trim(host);
  // A key may not begin with '[': the line would read as a section.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  return platform::ascii::LowerCase(name) + ':' + std::to_string(port);
}

std::string PinnedCertificateFor(const std::string& path, const std::string& host, int port) {
  const std::string own =
      platform::IniFile::ReadString(path, key::kCertificatesSection, ServerKey(host, port), "");
  if (!own.empty()) return own;
  return platform::IniFile::ReadString(path, key::kSection, key::kPinnedCertificate, "");
}

void WritePinnedCertificate(const std::string& path, const std::string& host, int port,
                            const std::string& fingerprint) {
  platform::IniFile::WriteString(path, key::kCertificatesSection, ServerKey(host, port), fingerprint);
}

std::optional<bool> PlainLoginAnswer(const std::string& path, const std::string& host, int port) {
  const std::string answer = platform::IniFile::ReadString(path, key::kPlainLoginSection, ServerKey(host, port), "");
  // Any value other than "1" or "0" counts as never asked.
  if (answer == "1") return true;
  if (answer == "0") return false;
  return std::nullopt;
}

void WritePlainLoginAnswer(const std::string& path, const std::string& host, int port, bool allowed) {
  platform::IniFile::WriteString(path, key::kPlainLoginSection, ServerKey(host, port), allowed ? "1" : "0");
}

std::string DefaultSetupPath() { return platform::AppDataLocation().File("Setup.ini").readPath; }

}  // namespace campaign
