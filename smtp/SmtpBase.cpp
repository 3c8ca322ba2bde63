#include "smtp/SmtpBase.h"

#include "platform/HostName.h"
#include "smtp/SmtpText.h"

namespace smtp {

namespace {

constexpr int kSmtpPort = 25;

// The host name as it was when first asked for; the hello keeps naming the
// same host for the whole run.
const std::string& LocalHelloName() {
  static const std::string name = platform::LocalHostName();
  return name;
}

std::string SenderAddress(const mail::TMessage& message) {
  return message.FromList().Count() > 0 ? message.FromList().Item(0).Address() : std::string();
}

// MAIL FROM, then one RCPT TO per recipient.
std::vector<std::string> EnvelopeLines(const mail::TMessage& message, const mail::TEMailAddressList& recipients) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(recipients.Count()) + 1);
  lines.push_back("MAIL FROM:<" + SenderAddress(message) + ">");
  for (int i = 0; i < recipients.Count(); ++i) lines.push_back("RCPT TO:<" + recipients.Item(i).Address() + ">");
  for (const std::string& line : lines) CheckCommandLine(line);
  return lines;
}

}  // namespace

TSMTPBase::TSMTPBase() : TMessageClient(std::make_unique<TReplySMTP>(), kSmtpPort) {}

TSMTPBase::~TSMTPBase() = default;

void TSMTPBase::SetUseEhlo(bool value) {
  useEhlo_ = value;
  if (!value && (UseTLS() == TUseTLS::utUseRequireTLS || UseTLS() == TUseTLS::utUseExplicitTLS)) {
    ResetTLSChoice();
    pipeLine_ = false;
  }
}

void TSMTPBase::SetPipeLine(bool value) {
  pipeLine_ = value;
  if (value) SetUseEhlo(true);
}

std::unique_ptr<TReplySMTP> TSMTPBase::CopyReply() const {
  auto copy = std::make_unique<TReplySMTP>();
  copy->Text() = text::SplitLines(text::JoinLines(LastReply().Text()));
  copy->StoreCode(std::to_string(LastReply().CodeValue()));
  copy->EnhancedCode() = CopyThroughText(LastReply().EnhancedCode());
  return copy;
}

void TSMTPBase::SendHello() {
  Capabilities().clear();
  const std::string& name = HeloName().empty() ? LocalHelloName() : HeloName();
  if (UseEhlo() && SendCommand("EHLO " + name, -1) == 250) {
    Capabilities() = LastReply().Text();
    if (!Capabilities().empty()) Capabilities().erase(Capabilities().begin());
    return;
  }
  SendCommand("HELO " + name, 250);
}

void TSMTPBase::SendTransaction(mail::TMessage& message, const mail::TEMailAddressList& recipients) {
  const std::vector<std::string> envelope = EnvelopeLines(message, recipients);
  if (PipeLine() && HasCapability("PIPELINING")) {
    SendPipelined(message, envelope);
  } else {
    SendSequential(message, envelope);
  }
}

void TSMTPBase::SendSequential(mail::TMessage& message, const std::vector<std::string>& envelope) {
  SendCommand("RSET", -1);
  SendCommand(envelope.front(), 250);
  for (std::size_t i = 1; i < envelope.size(); ++i) SendCommand(envelope[i], {250, 251});
  SendCommand("DATA", 354);
  SendMessageText(message);
}

void TSMTPBase::SendPipelined(mail::TMessage& message, const std::vector<std::string>& envelope) {
  platform::Transport& transport = Transport();
  transport.BeginBatch();
  try {
    transport.WriteLine("RSET");
    for (const std::string& line : envelope) transport.WriteLine(line);
    transport.WriteLine("DATA");
  } catch (...) {
    transport.AbandonBatch();
    throw;
  }
  transport.EndBatch();

  // The replies come back in the order of the commands; the first refusal
  // is the one the caller hears about.
  std::unique_ptr<TReplySMTP> firstError;
  ReadReply(TReplyCodes{});
  if (ReadReply(TReplyCodes{}) != 250) firstError = CopyReply();
  for (std::size_t i = 1; i < envelope.size(); ++i) {
    const int code = ReadReply(TReplyCodes{});
    if (code != 250 && code != 251 && !firstError) firstError = CopyReply();
  }
  if (ReadReply(TReplyCodes{}) != 354) {
    if (!firstError) firstError = CopyReply();
    firstError->RaiseForReply();
  }
  if (firstError) {
    // The server waits for the message text: end it empty at once.
    SendCommand(".", -1);
    firstError->RaiseForReply();
  }
  SendMessageText(message);
}

void TSMTPBase::SendMessageText(mail::TMessage& message) {
  platform::Transport& transport = Transport();
  transport.BeginBuffering();
  try {
    WriteMessage(message, false);
    SendCommand(".", 250);
  } catch (...) {
    transport.EndBuffering();
    throw;
  }
  transport.EndBuffering();
}

}  // namespace smtp
