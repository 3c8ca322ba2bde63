#include "campaign/RowOutcome.h"

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <typeinfo>

#include "campaign/AttachmentList.h"
#include "platform/AsciiText.h"
#include "platform/qt/TextBoundary.h"
#include "smtp/SmtpErrors.h"

namespace campaign {

namespace {

// "smtp::ESMTPReplyError" becomes "ESMTPReplyError": the class is what a
// user or a support mail quotes.
std::string ClassName(const std::exception& error) {
  const char* mangled = typeid(error).name();
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                          &std::free);
  std::string name = status == 0 && plain ? plain.get() : mangled;
  const std::size_t colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

// The server's lines, each ended by CR LF, as one line.
std::string OneLine(std::string_view text) {
  std::string line;
  for (const char c : text) {
    if (c == '\r') continue;
    line += c == '\n' ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
  return platform::ascii::FindText(text, word) != std::string_view::npos;
}

// Words with which the common providers say that an account sends too much
// or has been blocked for it (in English and in Chinese, UTF-8 or GBK).
bool SaysQuotaOrBlock(std::string_view text) {
  static constexpr std::array<std::string_view, 16> kWords = {
      "quota", "spam", "blocked", "block", "limit", "exceeded", "frozen", "suspend", "too many", "abuse",
      "\xe9\xa2\x91\xe7\x8e\x87" /* 频率 */, "\xe9\x99\x90\xe5\x88\xb6" /* 限制 */,
      "\xe5\x9e\x83\xe5\x9c\xbe" /* 垃圾 */, "\xc6\xb5\xc2\xca" /* 频率 GBK */,
      "\xcf\xde\xd6\xc6" /* 限制 GBK */, "\xc0\xac\xbb\xf8" /* 垃圾 GBK */};
  for (const std::string_view word : kWords) {
    if (ContainsNoCase(text, word)) return true;
  }
  return false;
}

bool IsLoginRefusal(const FailureReason& reason) {
  const int code = reason.code;
  return code == 530 || code == 534 || code == 535 || code == 538 || reason.enhancedCode == "5.7.8";
}

bool EnhancedClassIs(const FailureReason& reason, std::string_view prefix) {
  return reason.enhancedCode.rfind(prefix, 0) == 0;
}

// A server's reply keeps the bytes the server sent, and an attachment's
// reason is code page bytes already; every other text is the client's own
// and UTF-8 (a size over the server's limit, a certificate's fault, in
// Chinese), while a reason is read in the code page, like every text the
// window shows.
std::string ReasonText(const std::exception& error) {
  if (dynamic_cast<const smtp::EReplyError*>(&error) != nullptr ||
      dynamic_cast<const EAttachmentUnreadable*>(&error) != nullptr) {
    return error.what();
  }
  return platform::qt::FromQStringLenient(QString::fromUtf8(error.what()));
}

}  // namespace

FailureReason DescribeFailure(const std::exception& error) {
  FailureReason reason;
  reason.errorClass = ClassName(error);
  reason.text = OneLine(ReasonText(error));
  if (const auto* rfc = dynamic_cast<const smtp::EReplyRFCError*>(&error)) reason.code = rfc->ReplyCode();
  if (const auto* smtp = dynamic_cast<const smtp::ESMTPReplyError*>(&error)) {
    reason.enhancedCode = smtp->EnhancedCode().ReplyAsStr();
  }
  return reason;
}

bool IsTransportFailure(const FailureReason& reason) {
  const std::string& name = reason.errorClass;
  return name == "ESocketError" || name == "EConnClosedGracefully" || name == "EReadTimeout" ||
         name == "EConnectTimeout" || name == "ENotConnected";
}

FailureKind ClassifyFailure(const FailureReason& reason, bool loggingIn) {
  const int code = reason.code;
  if (code >= 500 && (EnhancedClassIs(reason, "5.7.") || code == 554) && SaysQuotaOrBlock(reason.text)) {
    return FailureKind::Quota;
  }
  if (code == 554 && reason.enhancedCode == "5.7.1") return FailureKind::Quota;
  if (code == 421 || (code >= 400 && code < 500 && EnhancedClassIs(reason, "4.7."))) return FailureKind::Rate;
  if (code >= 400 && code < 500) return FailureKind::Temporary;
  if (code >= 500 && (loggingIn || IsLoginRefusal(reason))) return FailureKind::Login;
  // A login the server cannot do at all (no mechanism it offers) fails
  // every row alike.
  if (code == 0 && loggingIn && !IsTransportFailure(reason)) return FailureKind::Login;
  if (code == 0 && IsTransportFailure(reason)) return FailureKind::Temporary;
  return FailureKind::Permanent;
}

QString ReasonLabel(const FailureReason& reason) {
  QString label;
  const int code = reason.code;
  const FailureKind kind = ClassifyFailure(reason, false);
  if (kind == FailureKind::Quota) {
    label = QStringLiteral("账号受限或超出发送配额");
  } else if (kind == FailureKind::Rate) {
    label = QStringLiteral("发送过于频繁");
  } else if (IsLoginRefusal(reason)) {
    label = QStringLiteral("认证失败");
  } else if (code >= 500 && EnhancedClassIs(reason, "5.1.")) {
    label = QStringLiteral("收件人被拒绝");
  } else if (code >= 500) {
    label = QStringLiteral("服务器拒绝");
  } else if (code >= 400) {
    label = QStringLiteral("服务器暂时拒绝");
  } else if (reason.errorClass == "EMessageTooLarge") {
    label = QStringLiteral("邮件过大");
  } else if (reason.errorClass == "EConnectTimeout") {
    label = QStringLiteral("连接超时");
  } else if (reason.errorClass == "EReadTimeout") {
    label = QStringLiteral("服务器无响应");
  } else if (reason.errorClass == "EConnClosedGracefully") {
    label = QStringLiteral("连接被服务器关闭");
  } else if (reason.errorClass == "ESocketError") {
    label = QStringLiteral("连接失败");
  } else {
    label = QStringLiteral("发送失败");
  }
  if (code == 0) return label;
  QString codes = QString::number(code);
  if (!reason.enhancedCode.empty()) codes += QLatin1Char(' ') + QString::fromLatin1(reason.enhancedCode.c_str());
  return label + QStringLiteral(" (") + codes + QLatin1Char(')');
}

QString ReasonDetail(const FailureReason& reason) {
  const QString label = ReasonLabel(reason);
  if (reason.text.empty()) return label;
  return label + QStringLiteral("：") + platform::qt::ToQString(reason.text);
}

}  // namespace campaign
