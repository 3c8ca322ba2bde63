#include "campaign/RowOutcome.h"

#include <array>
#include <utility>

#include "campaign/AttachmentList.h"
#include "platform/AsciiText.h"
#include "platform/PrintableText.h"
#include "platform/qt/TextBoundary.h"
#include "smtp/SmtpBase.h"
#include "smtp/SmtpErrors.h"

namespace campaign {

namespace {

constexpr std::array<std::pair<FailureCause, std::string_view>, 26> kCauseNames = {{
    {FailureCause::None, ""},
    {FailureCause::Connect, "connect"},
    {FailureCause::Tls, "tls"},
    {FailureCause::Certificate, "certificate"},
    {FailureCause::TlsUnavailable, "tls-unavailable"},
    {FailureCause::Login, "login"},
    {FailureCause::SenderRefused, "sender-refused"},
    {FailureCause::RecipientRefused, "recipient-refused"},
    {FailureCause::MessageRefused, "message-refused"},
    {FailureCause::Size, "size"},
    {FailureCause::RateOrQuota, "rate-or-quota"},
    {FailureCause::Greylisted, "greylisted"},
    {FailureCause::ServerRefused, "server-refused"},
    {FailureCause::TimeoutBeforeData, "timeout-before-data"},
    {FailureCause::UnknownAfterData, "unknown-after-data"},
    {FailureCause::ServerClosed, "server-closed"},
    {FailureCause::ConnectionLost, "connection-lost"},
    {FailureCause::Stopped, "stopped"},
    {FailureCause::LocalFile, "local-file"},
    {FailureCause::BadAddress, "bad-address"},
    {FailureCause::Other, "other"},
    {FailureCause::Suppressed, "suppressed"},
    {FailureCause::TooManyConnections, "too-many-connections"},
    {FailureCause::SendingTooOften, "sending-too-often"},
    {FailureCause::ContentSpam, "content-spam"},
    {FailureCause::SendingQuota, "sending-quota"},
}};

// The server's lines, each ended by CR LF, as one line.
std::string OneLine(std::string_view text) {
  std::string line = platform::PrintableText(text);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // Lines joined: one blank between them is enough.
  std::string joined;
  for (const char c : line) {
    if (c == ' ' && !joined.empty() && joined.back() == ' ') continue;
    joined += c;
  }
  return joined;
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
  return platform::ascii::FindText(text, word) != std::string_view::npos;
}

template <std::size_t N>
bool SaysAny(std::string_view text, const std::array<std::string_view, N>& words) {
  for (const std::string_view word : words) {
    if (ContainsNoCase(text, word)) return true;
  }
  return false;
}

// Words with which the common providers say that an account sends too much
// or has been blocked for it (in English and in Chinese, UTF-8 or GBK).
bool SaysQuotaOrBlock(std::string_view text) {
  static constexpr std::array<std::string_view, 16> kWords = {
      "quota", "spam", "blocked", "block", "limit", "exceeded", "frozen", "suspend", "too many", "abuse",
      "\xe9\xa2\x91\xe7\x8e\x87" /* 频率 */, "\xe9\x99\x90\xe5\x88\xb6" /* 限制 */,
      "\xe5\x9e\x83\xe5\x9c\xbe" /* 垃圾 */, "\xc6\xb5\xc2\xca" /* 频率 GBK */,
      "\xcf\xde\xd6\xc6" /* 限制 GBK */, "\xc0\xac\xbb\xf8" /* 垃圾 GBK */};
  return SaysAny(text, kWords);
}

// Greylisting puts off the first try of an unknown sender; the next one a
// few minutes later goes through. Postgrey, Postfix and Exim say it so.
bool IsGreylisting(int code, std::string_view enhanced, std::string_view text) {
  if (code < 400 || code >= 500) return false;
  static constexpr std::array<std::string_view, 3> kWords = {"greylist", "graylist", "grey-list"};
  if (SaysAny(text, kWords)) return true;
  // A rate limit says so in the same 4.7.1 reply; it is not greylisting.
  if (SaysQuotaOrBlock(text)) return false;
  return (code == 451 && enhanced == "4.7.1") || ContainsNoCase(text, "try again later");
}

bool IsLoginRefusal(int code, std::string_view enhanced) {
  return code == 530 || code == 534 || code == 535 || code == 538 || enhanced == "5.7.8";
}

bool EnhancedClassIs(std::string_view enhanced, std::string_view prefix) {
  return enhanced.substr(0, prefix.size()) == prefix;
}

bool IsQuota(int code, std::string_view enhanced, std::string_view text) {
  if (code >= 500 && (EnhancedClassIs(enhanced, "5.7.") || code == 554) && SaysQuotaOrBlock(text)) return true;
  return code == 554 && enhanced == "5.7.1";
}

bool IsRate(int code, std::string_view enhanced) {
  return code == 421 || (code >= 400 && code < 500 && EnhancedClassIs(enhanced, "4.7."));
}

// Where in the dialogue a reply came; nothing when unknown (a reason read
// back from an older journal).
using Step = std::optional<smtp::SmtpStep>;

// The big Chinese providers answer with codes of their own in the text
// (163's "HL:ICC", "MI:SFQ", "DT:SPM"), or with fixed English sentences
// (QQ, Exmail), and mean by them more than the reply code says: a 421 that
// asks for fewer connections, a 451 that asks for a pause of a quarter of
// an hour, a 5xx that condemns the content and so every row alike.
std::optional<FailureCause> ProviderRefusal(int code, std::string_view text, Step step) {
  if (code < 400) return std::nullopt;
  if (platform::ascii::FindText(text, "HL:ICC") != std::string_view::npos) return FailureCause::TooManyConnections;
  if (platform::ascii::FindText(text, "MI:SFQ") != std::string_view::npos ||
      ContainsNoCase(text, "ip frequency limited") || ContainsNoCase(text, "frequency limited")) {
    return FailureCause::SendingTooOften;
  }
  if (platform::ascii::FindText(text, "DT:SPM") != std::string_view::npos ||
      ContainsNoCase(text, "mail content denied") || ContainsNoCase(text, "content denied")) {
    return FailureCause::ContentSpam;
  }
  // Exmail says so when the account may send no more; said of a recipient
  // it is the recipient's mailbox, which a bounce reader judges.
  if (ContainsNoCase(text, "mailbox unavailable or access denied") && step != smtp::SmtpStep::Recipient &&
      code >= 500) {
    return FailureCause::SendingQuota;
  }
  return std::nullopt;
}

// What a server's refusal refused.
FailureCause CauseOfReply(int code, std::string_view enhanced, std::string_view text, Step step) {
  if (step == smtp::SmtpStep::StartTls) return FailureCause::TlsUnavailable;
  if (const std::optional<FailureCause> provider = ProviderRefusal(code, text, step)) return *provider;
  if (IsLoginRefusal(code, enhanced)) return FailureCause::Login;
  if (IsGreylisting(code, enhanced, text)) return FailureCause::Greylisted;
  // Postfix refuses an address it will not relay to with 554 5.7.1 ("Relay
  // access denied", "Recipient address rejected: Access denied"): that
  // address's refusal, not the account blocked as the same code says
  // elsewhere.
  if (step == smtp::SmtpStep::Recipient && !SaysQuotaOrBlock(text) &&
      (ContainsNoCase(text, "relay") || ContainsNoCase(text, "recipient address rejected"))) {
    return FailureCause::RecipientRefused;
  }
  // An account blocked for what it sent may hear so in answer to AUTH too:
  // that pauses the run rather than stopping it.
  if (IsQuota(code, enhanced, text) || IsRate(code, enhanced)) return FailureCause::RateOrQuota;
  if (step == smtp::SmtpStep::Login) return FailureCause::Login;
  if (enhanced == "5.3.4" || enhanced == "4.3.4" || (code == 552 && !EnhancedClassIs(enhanced, "5.2."))) {
    return FailureCause::Size;
  }
  if (step) {
    switch (*step) {
      case smtp::SmtpStep::Sender:
        return FailureCause::SenderRefused;
      case smtp::SmtpStep::Recipient:
        return FailureCause::RecipientRefused;
      case smtp::SmtpStep::Data:
      case smtp::SmtpStep::Message:
        return FailureCause::MessageRefused;
      default:
        return FailureCause::ServerRefused;
    }
  }
  // 5.1.7 and 5.1.8 are the sender's address; the rest of 5.1 the recipient's.
  if (enhanced == "5.1.7" || enhanced == "5.1.8") return FailureCause::SenderRefused;
  if (EnhancedClassIs(enhanced, "5.1.") || EnhancedClassIs(enhanced, "4.1.")) return FailureCause::RecipientRefused;
  return FailureCause::ServerRefused;
}

// The code page form of the client's own Chinese words (UTF-8 in the
// source and in the exception).
std::string Local(std::string_view utf8) {
  return platform::qt::FromQStringLenient(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// What the library or the system said, after the part we say ourselves:
// "Socket Error # 111\r\nConnection refused" gives "Connection refused".
std::string LibraryText(const std::exception& error) {
  std::string_view text = error.what();
  const std::size_t lineEnd = text.find("\r\n");
  if (lineEnd != std::string_view::npos) text.remove_prefix(lineEnd + 2);
  return Local(OneLine(text));
}

std::string Seconds(int milliseconds) { return std::to_string((milliseconds + 999) / 1000); }

std::string NoAnswerText(int readLimitMs) {
  if (readLimitMs <= 0) return Local("服务器没有回答");
  return Local("服务器在 " + Seconds(readLimitMs) + " 秒内没有回答");
}

struct ClientState {
  Step step;
  bool messageOut = false;  // the final "." went out, no reply came
  int readLimitMs = 0;
  int connectLimitMs = 0;
};

// The certificate's fault, or the handshake's, without the "TLS 连接失败："
// every ETlsError starts with: the label says so already.
std::string TlsText(const platform::ETlsError& error) {
  std::string text = error.what();
  static const std::string kPrefix = "TLS 连接失败：";
  if (text.compare(0, kPrefix.size(), kPrefix) == 0) text.erase(0, kPrefix.size());
  return Local(OneLine(text));
}

FailureReason Describe(const std::exception& error, const ClientState& state) {
  FailureReason reason;
  if (const auto* rfc = dynamic_cast<const smtp::EReplyRFCError*>(&error)) {
    reason.code = rfc->ReplyCode();
    if (const auto* smtp = dynamic_cast<const smtp::ESMTPReplyError*>(&error)) {
      reason.enhancedCode = smtp->EnhancedCode().ReplyAsStr();
    }
    // A server's reply keeps the bytes the server sent.
    reason.text = OneLine(error.what());
    reason.cause = CauseOfReply(reason.code, reason.enhancedCode, reason.text, state.step);
    return reason;
  }
  const bool transport = dynamic_cast<const platform::EReadTimeout*>(&error) != nullptr ||
                         dynamic_cast<const platform::EConnClosedGracefully*>(&error) != nullptr ||
                         dynamic_cast<const platform::ESocketError*>(&error) != nullptr ||
                         dynamic_cast<const platform::ENotConnected*>(&error) != nullptr;
  const bool connecting = state.step == smtp::SmtpStep::Connect;
  if (transport && state.messageOut) {
    reason.cause = FailureCause::UnknownAfterData;
    reason.text = dynamic_cast<const platform::EReadTimeout*>(&error) != nullptr ? NoAnswerText(state.readLimitMs)
                  : dynamic_cast<const platform::EConnClosedGracefully*>(&error) != nullptr
                      ? Local("服务器关闭了连接")
                      : Local("网络连接中断：") + LibraryText(error);
  } else if (const auto* tls = dynamic_cast<const platform::ETlsError*>(&error)) {
    const platform::TlsFailure fault = tls->Reason();
    const bool certificate = fault != platform::TlsFailure::kHandshake && fault != platform::TlsFailure::kCaFile;
    reason.cause = certificate ? FailureCause::Certificate : FailureCause::Tls;
    reason.text = TlsText(*tls);
  } else if (dynamic_cast<const platform::EConnectTimeout*>(&error) != nullptr) {
    reason.cause = FailureCause::Connect;
    reason.text = state.connectLimitMs > 0 ? Local("在 " + Seconds(state.connectLimitMs) + " 秒内没有连上服务器")
                                           : Local("连接服务器超时");
  } else if (dynamic_cast<const platform::EReadTimeout*>(&error) != nullptr) {
    reason.cause = FailureCause::TimeoutBeforeData;
    reason.text = NoAnswerText(state.readLimitMs);
  } else if (dynamic_cast<const platform::EConnClosedGracefully*>(&error) != nullptr) {
    reason.cause = FailureCause::ServerClosed;
  } else if (dynamic_cast<const platform::ESocketError*>(&error) != nullptr ||
             dynamic_cast<const platform::ENotConnected*>(&error) != nullptr) {
    reason.cause = connecting || !state.step ? FailureCause::Connect : FailureCause::ConnectionLost;
    reason.text = LibraryText(error);
  } else if (dynamic_cast<const smtp::ETlsNotOffered*>(&error) != nullptr) {
    reason.cause = FailureCause::TlsUnavailable;
    reason.text = Local(error.what());
  } else if (dynamic_cast<const smtp::ELoginNotOffered*>(&error) != nullptr ||
             dynamic_cast<const smtp::ENulInLogin*>(&error) != nullptr ||
             dynamic_cast<const smtp::ESASLMechNeeded*>(&error) != nullptr) {
    reason.cause = FailureCause::Login;
    if (dynamic_cast<const smtp::ESASLMechNeeded*>(&error) == nullptr) reason.text = Local(error.what());
  } else if (dynamic_cast<const smtp::EMessageTooLarge*>(&error) != nullptr) {
    reason.cause = FailureCause::Size;
    reason.text = Local(error.what());
  } else if (dynamic_cast<const EAttachmentUnreadable*>(&error) != nullptr) {
    // Its text names the file in the code page already.
    reason.cause = FailureCause::LocalFile;
    reason.text = OneLine(error.what());
  } else if (dynamic_cast<const smtp::ELineBreakInCommand*>(&error) != nullptr ||
             dynamic_cast<const smtp::ENulInCommand*>(&error) != nullptr) {
    reason.cause = FailureCause::BadAddress;
    reason.text = dynamic_cast<const smtp::ENulInCommand*>(&error) != nullptr
                      ? Local(error.what())
                      : Local("地址或命令中含有换行符，已拒绝发送");
  } else {
    reason.cause = FailureCause::Other;
    // The client's own words are Chinese; a library's (an address the
    // writer could not parse) follow a Chinese lead.
    reason.text = Local(OneLine(error.what()));
  }
  return reason;
}

QString Codes(const FailureReason& reason) {
  if (reason.code == 0) return {};
  QString codes = QString::number(reason.code);
  if (!reason.enhancedCode.empty()) codes += QLatin1Char(' ') + QString::fromLatin1(reason.enhancedCode.c_str());
  return QStringLiteral(" (") + codes + QLatin1Char(')');
}

}  // namespace

std::string_view CauseName(FailureCause cause) {
  for (const auto& [value, name] : kCauseNames) {
    if (value == cause) return name;
  }
  return "other";
}

std::optional<FailureCause> CauseFromName(std::string_view name) {
  for (const auto& [value, known] : kCauseNames) {
    if (known == name) return value;
  }
  return std::nullopt;
}

FailureCause StoredCause(std::string_view stored, int code, std::string_view enhancedCode, std::string_view text) {
  if (const std::optional<FailureCause> cause = CauseFromName(stored)) return *cause;
  // The exception classes journals and CSVs named before.
  if (stored == "ESMTPReplyError" || stored == "EReplyRFCError" || stored == "EReplyError") {
    return code > 0 ? CauseOfReply(code, enhancedCode, text, std::nullopt) : FailureCause::ServerRefused;
  }
  static constexpr std::array<std::pair<std::string_view, FailureCause>, 14> kClasses = {{
      {"EConnectTimeout", FailureCause::Connect},
      {"ESocketError", FailureCause::Connect},
      {"ENotConnected", FailureCause::Connect},
      {"EReadTimeout", FailureCause::TimeoutBeforeData},
      {"EConnClosedGracefully", FailureCause::ServerClosed},
      {"ETlsNotOffered", FailureCause::TlsUnavailable},
      {"ELoginNotOffered", FailureCause::Login},
      {"ENulInLogin", FailureCause::Login},
      {"ESASLMechNeeded", FailureCause::Login},
      {"EMessageTooLarge", FailureCause::Size},
      {"EAttachmentUnreadable", FailureCause::LocalFile},
      {"ELineBreakInCommand", FailureCause::BadAddress},
      {"ENulInCommand", FailureCause::BadAddress},
      {"EReadLnMaxLineLengthExceeded", FailureCause::ServerRefused},
  }};
  for (const auto& [name, cause] : kClasses) {
    if (name == stored) return cause;
  }
  if (stored == "ETlsError") {
    // Its text named the certificate's fault: "服务器证书…", "证书…".
    return text.find("\xe8\xaf\x81\xe4\xb9\xa6" /* 证书 UTF-8 */) != std::string_view::npos ||
                   text.find("\xd6\xa4\xca\xe9" /* 证书 GBK */) != std::string_view::npos
               ? FailureCause::Certificate
               : FailureCause::Tls;
  }
  return FailureCause::Other;
}

FailureReason DescribeFailure(const std::exception& error) { return Describe(error, ClientState{}); }

FailureReason DescribeFailure(const std::exception& error, const smtp::TSMTPBase& client) {
  return Describe(error, ClientState{client.Step(), client.MessageAwaitsReply(), client.ReadTimeout(),
                                     client.ConnectTimeout()});
}

bool IsTransportFailure(const FailureReason& reason) {
  switch (reason.cause) {
    case FailureCause::Connect:
    case FailureCause::TimeoutBeforeData:
    case FailureCause::UnknownAfterData:
    case FailureCause::ServerClosed:
    case FailureCause::ConnectionLost:
      return true;
    default:
      return false;
  }
}

bool IsHardBounce(const FailureReason& reason) {
  if (reason.code < 500 || reason.code >= 600) return false;
  if (reason.cause != FailureCause::RecipientRefused && reason.cause != FailureCause::ServerRefused) return false;
  const std::string_view enhanced = reason.enhancedCode;
  if (!enhanced.empty()) return enhanced == "5.1.1" || enhanced == "5.1.0" || enhanced == "5.2.1";
  if (reason.code != 550 && reason.code != 551 && reason.code != 553) return false;
  static constexpr std::array<std::string_view, 9> kWords = {
      "user unknown",   "unknown user", "no such user",        "no such mailbox", "does not exist",
      "mailbox not found", "invalid recipient", "recipient unknown", "unknown recipient"};
  return SaysAny(reason.text, kWords);
}

FailureKind ClassifyFailure(const FailureReason& reason, bool loggingIn) {
  const int code = reason.code;
  const std::string_view enhanced = reason.enhancedCode;
  switch (reason.cause) {
    case FailureCause::TooManyConnections:
      return FailureKind::FewerConnections;
    case FailureCause::SendingTooOften:
      return FailureKind::LongPause;
    case FailureCause::ContentSpam:
      return FailureKind::Spam;
    case FailureCause::SendingQuota:
      return FailureKind::Quota;
    case FailureCause::Suppressed:
      return FailureKind::Permanent;
    default:
      break;
  }
  if (reason.cause == FailureCause::Greylisted) return FailureKind::Temporary;
  if (reason.cause == FailureCause::RateOrQuota || (code > 0 && reason.cause == FailureCause::None)) {
    if (IsQuota(code, enhanced, reason.text)) return FailureKind::Quota;
    if (IsRate(code, enhanced)) return FailureKind::Rate;
  }
  if (code >= 400 && code < 500) return FailureKind::Temporary;
  if (reason.cause == FailureCause::Login) return FailureKind::Login;
  if (code >= 500 && loggingIn) return FailureKind::Login;
  if (IsTransportFailure(reason)) return FailureKind::Temporary;
  // A login the server cannot do at all fails every row alike.
  if (code == 0 && loggingIn && reason.cause != FailureCause::Stopped) return FailureKind::Login;
  return FailureKind::Permanent;
}

QString ReasonLabel(const FailureReason& reason) {
  const bool temporary = reason.code >= 400 && reason.code < 500;
  QString label;
  switch (reason.cause) {
    case FailureCause::None:
    case FailureCause::Other:
      label = temporary ? QStringLiteral("服务器暂时拒绝") : QStringLiteral("发送失败");
      break;
    case FailureCause::Connect:
      label = QStringLiteral("无法连接服务器");
      break;
    case FailureCause::Tls:
      label = QStringLiteral("TLS 加密失败");
      break;
    case FailureCause::Certificate:
      label = QStringLiteral("服务器证书不可信");
      break;
    case FailureCause::TlsUnavailable:
      label = temporary ? QStringLiteral("服务器暂时无法提供 TLS 加密") : QStringLiteral("服务器不支持 TLS 加密");
      break;
    case FailureCause::Login:
      label = QStringLiteral("认证失败");
      break;
    case FailureCause::SenderRefused:
      label = temporary ? QStringLiteral("发件人暂时被拒绝") : QStringLiteral("发件人被拒绝");
      break;
    case FailureCause::RecipientRefused:
      label = temporary ? QStringLiteral("收件人暂时被拒绝") : QStringLiteral("收件人被拒绝");
      break;
    case FailureCause::MessageRefused:
      label = temporary ? QStringLiteral("邮件暂时被拒收") : QStringLiteral("邮件被拒收");
      break;
    case FailureCause::Size:
      label = QStringLiteral("邮件过大");
      break;
    case FailureCause::RateOrQuota:
      label = IsQuota(reason.code, reason.enhancedCode, reason.text) ? QStringLiteral("账号受限或超出发送配额")
                                                                     : QStringLiteral("发送过于频繁");
      break;
    case FailureCause::Greylisted:
      label = QStringLiteral("暂时拒绝（灰名单），稍后重试");
      break;
    case FailureCause::ServerRefused:
      label = temporary ? QStringLiteral("服务器暂时拒绝") : QStringLiteral("服务器拒绝");
      break;
    case FailureCause::TimeoutBeforeData:
      label = QStringLiteral("服务器无响应");
      break;
    case FailureCause::UnknownAfterData:
      label = QStringLiteral("邮件已送出，服务器没有确认");
      break;
    case FailureCause::ServerClosed:
      label = QStringLiteral("连接被服务器关闭");
      break;
    case FailureCause::ConnectionLost:
      label = QStringLiteral("网络连接中断");
      break;
    case FailureCause::Stopped:
      label = QStringLiteral("已停止");
      break;
    case FailureCause::LocalFile:
      label = QStringLiteral("无法读取本地文件");
      break;
    case FailureCause::BadAddress:
      label = QStringLiteral("地址无效");
      break;
    case FailureCause::Suppressed:
      // The text is the list's kind: 退订 and 手动 were a person's choice.
      // (A reasons CSV read back may hold the whole detail.)
      return reason.text.find(platform::qt::FromQStringLenient(QStringLiteral("退订"))) != std::string::npos ||
                     reason.text.find(platform::qt::FromQStringLenient(QStringLiteral("手动"))) != std::string::npos
                 ? QStringLiteral("已退订")
                 : QStringLiteral("已退信");
    case FailureCause::TooManyConnections:
      label = QStringLiteral("同时连接数过多，服务器要求减少连接");
      break;
    case FailureCause::SendingTooOften:
      label = QStringLiteral("发送过于频繁，服务器要求暂停");
      break;
    case FailureCause::ContentSpam:
      label = QStringLiteral("邮件内容被判为垃圾邮件");
      break;
    case FailureCause::SendingQuota:
      label = QStringLiteral("账号超出发送配额");
      break;
  }
  return label + Codes(reason);
}

QString ReasonDetail(const FailureReason& reason) {
  const QString label = ReasonLabel(reason);
  // A reason read back from an older journal may hold what it held then.
  const std::string text = platform::PrintableText(reason.text);
  if (text.empty()) return label;
  return label + QStringLiteral("：") + platform::qt::ToQString(text);
}

}  // namespace campaign
