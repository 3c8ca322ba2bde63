#include "smtp/SmtpBase.h"

#include <optional>

#include "mail/MessageWriter.h"
#include "mail/TextLines.h"
#include "mail/WireMessage.h"
#include "platform/HostName.h"
#include "smtp/GreetingName.h"
#include "smtp/SmtpErrors.h"
#include "smtp/SmtpText.h"
#include "smtp/TransportSink.h"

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

bool HoldsNul(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }

// The sender's header line carries the From names and addresses; a NUL
// there is refused as one in a command is.
void CheckSenderHeader(const mail::TMessage& message) {
  const mail::TEMailAddressList& from = message.FromList();
  for (int i = 0; i < from.Count(); ++i) {
    if (HoldsNul(from.Item(i).Address()) || HoldsNul(from.Item(i).Name())) throw ENulInCommand();
  }
}

// MAIL FROM with its parameters, then one RCPT TO per recipient.
std::vector<std::string> EnvelopeLines(const mail::TMessage& message, const mail::TEMailAddressList& recipients,
                                       const std::string& mailParameters) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(recipients.Count()) + 1);
  lines.push_back("MAIL FROM:<" + SenderAddress(message) + ">" + mailParameters);
  for (int i = 0; i < recipients.Count(); ++i) lines.push_back("RCPT TO:<" + recipients.Item(i).Address() + ">");
  for (const std::string& line : lines) CheckCommandLine(line);
  CheckSenderHeader(message);
  return lines;
}

bool HasEightBitBytes(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

// The number a "SIZE 10240000" line gives; 0 (no limit) for none.
unsigned long long SizeLimit(const std::string& line) {
  const std::string_view rest = text::Trim(std::string_view(line).substr(text::FirstWord(line).size()));
  unsigned long long limit = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9' || limit > 1000000000000ULL) return 0;
    limit = limit * 10 + static_cast<unsigned long long>(c - '0');
  }
  return limit;
}

struct WrittenAhead {
  std::optional<mail::WireMessage> text;
  std::string mailParameters;
};

bool AnyEightBit(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (HasEightBitBytes(line)) return true;
  }
  return false;
}

// Whether the written message can hold 8-bit bytes: the writer encodes the
// header values it composes, so only the body, the extra header lines and
// the parts can bring them.
bool MayBeEightBit(const mail::TMessage& message) {
  return message.Parts().Count() > 0 || AnyEightBit(message.Body()) || AnyEightBit(message.ExtraHeaders().Lines());
}

// Where the server takes sizes, or 8-bit bodies and the message may be
// one, the message is written before the envelope, to tell its size and
// whether it is 8-bit, and then goes out as written; elsewhere it is
// written straight to the server later. Written ahead, the attachments'
// shared base64 is counted, not copied. EMessageTooLarge when it is over
// the server's SIZE limit.
WrittenAhead WriteAheadWhereOffered(const TExplicitTLSClient& client, mail::TMessage& message,
                                    std::optional<mail::WireMessage> written) {
  const std::string* size = client.FindCapability("SIZE");
  const bool eightBitOffered = client.HasCapability("8BITMIME") && MayBeEightBit(message);
  WrittenAhead ahead{std::move(written), {}};
  if (!ahead.text) {
    if (size == nullptr && !eightBitOffered) return ahead;
    mail::WriteMessage(ahead.text.emplace(), message, false);
  }
  const mail::WireMessage& text = *ahead.text;
  if (eightBitOffered && text.HasEightBitBytes()) ahead.mailParameters += " BODY=8BITMIME";
  if (size != nullptr) {
    const unsigned long long limit = SizeLimit(*size);
    if (limit > 0 && text.Size() > limit) throw EMessageTooLarge(text.Size(), limit);
    ahead.mailParameters += " SIZE=" + std::to_string(text.Size());
  }
  return ahead;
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
  copy->Text() = mail::SplitTextLines(text::JoinLines(LastReply().Text()));
  copy->StoreCode(std::to_string(LastReply().CodeValue()));
  copy->EnhancedCode() = CopyThroughText(LastReply().EnhancedCode());
  return copy;
}

void TSMTPBase::SendHello() {
  // After STARTTLS the fresh hello still belongs to the TLS step: a
  // refusal there says the encrypted session did not start.
  if (step_ != SmtpStep::StartTls) step_ = SmtpStep::Hello;
  Capabilities().clear();
  // The connection's own address is asked for only when it may be needed.
  const std::string name =
      HeloName().empty() ? GreetingName({}, LocalHelloName(), Transport().LocalAddress()) : HeloName();
  if (UseEhlo() && SendCommand("EHLO " + name, -1) == 250) {
    Capabilities() = LastReply().Text();
    if (!Capabilities().empty()) Capabilities().erase(Capabilities().begin());
    return;
  }
  SendCommand("HELO " + name, 250);
}

void TSMTPBase::StampMailAgent(mail::TMessage& message) const {
  message.ExtraHeaders().SetHeaderValue("X-Mailer", MailAgent());
}

mail::WireMessage TSMTPBase::WriteText(mail::TMessage& message) const {
  StampMailAgent(message);
  mail::WireMessage text;
  mail::WriteMessage(text, message, false);
  return text;
}

void TSMTPBase::SendTransaction(mail::TMessage& message, const mail::TEMailAddressList& recipients,
                                std::optional<mail::WireMessage> written) {
  messageAwaitsReply_ = false;
  step_ = SmtpStep::Sender;
  const WrittenAhead ahead = WriteAheadWhereOffered(*this, message, std::move(written));
  const std::vector<std::string> envelope = EnvelopeLines(message, recipients, ahead.mailParameters);
  const MessageText text{message, ahead.text ? &*ahead.text : nullptr};
  if (PipeLine() && HasCapability("PIPELINING")) {
    SendPipelined(text, envelope);
  } else {
    SendSequential(text, envelope);
  }
}

void TSMTPBase::SendSequential(const MessageText& text, const std::vector<std::string>& envelope) {
  step_ = SmtpStep::Sender;
  SendCommand("RSET", -1);
  SendCommand(envelope.front(), 250);
  step_ = SmtpStep::Recipient;
  for (std::size_t i = 1; i < envelope.size(); ++i) SendCommand(envelope[i], {250, 251});
  step_ = SmtpStep::Data;
  SendCommand("DATA", 354);
  SendMessageText(text);
}

void TSMTPBase::SendPipelined(const MessageText& text, const std::vector<std::string>& envelope) {
  platform::Transport& transport = Transport();
  transport.BeginBatch();
  try {
    Trace('C', "RSET");
    transport.WriteLine("RSET");
    for (const std::string& line : envelope) {
      Trace('C', line);
      transport.WriteLine(line);
    }
    Trace('C', "DATA");
    transport.WriteLine("DATA");
  } catch (...) {
    transport.AbandonBatch();
    throw;
  }
  transport.EndBatch();

  // The replies come back in the order of the commands; the first refusal
  // is the one the caller hears about.
  std::unique_ptr<TReplySMTP> firstError;
  SmtpStep errorStep = SmtpStep::Sender;
  const auto refused = [&](SmtpStep step) {
    if (firstError) return;
    firstError = CopyReply();
    errorStep = step;
  };
  step_ = SmtpStep::Sender;
  ReadReply(TReplyCodes{});
  if (ReadReply(TReplyCodes{}) != 250) refused(SmtpStep::Sender);
  step_ = SmtpStep::Recipient;
  for (std::size_t i = 1; i < envelope.size(); ++i) {
    const int code = ReadReply(TReplyCodes{});
    if (code != 250 && code != 251) refused(SmtpStep::Recipient);
  }
  step_ = SmtpStep::Data;
  if (ReadReply(TReplyCodes{}) != 354) {
    refused(SmtpStep::Data);
    step_ = errorStep;
    firstError->RaiseForReply();
  }
  if (firstError) {
    // The server waits for the message text: end it empty at once.
    SendCommand(".", -1);
    step_ = errorStep;
    firstError->RaiseForReply();
  }
  SendMessageText(text);
}

void TSMTPBase::SendMessageText(const MessageText& text) {
  step_ = SmtpStep::Message;
  if (OnMessageTextDue && !OnMessageTextDue()) {
    DisconnectFromServer(false);
    throw EMessageTextHeldBack();
  }
  platform::Transport& transport = Transport();
  transport.BeginBuffering();
  try {
    if (text.written != nullptr) {
      TransportSink sink(transport);
      text.written->SendTo(sink);
    } else {
      WriteMessage(text.message, false);
    }
  } catch (...) {
    transport.EndBuffering();
    throw;
  }
  transport.EndBuffering();
  // Unbuffered, the "." line leaves at once with what the buffer still
  // held: once the write returns, the whole message is with the server, and
  // from then on only its reply tells whether it took it.
  Trace('C', ".");
  if (QuitWithMessage() && PipeLine() && HasCapability("PIPELINING")) {
    Trace('C', "QUIT");
    transport.BeginBatch();
    try {
      transport.WriteLine(".");
      transport.WriteLine("QUIT");
    } catch (...) {
      transport.AbandonBatch();
      throw;
    }
    transport.EndBatch();
    NoteQuitSent();
  } else {
    transport.WriteLine(".");
  }
  messageAwaitsReply_ = true;
  ReadReplyLines();
  messageAwaitsReply_ = false;
  CheckReplyCode(LastReply().CodeValue(), {250});
}

}  // namespace smtp
