#include "smtp/TcpConnection.h"

#include <algorithm>
#include <exception>

#include "platform/TcpTransport.h"
#include "smtp/SmtpErrors.h"

namespace smtp {

TTCPConnection::TTCPConnection(std::unique_ptr<TReply> reply) : lastReply_(std::move(reply)) {}

TTCPConnection::~TTCPConnection() = default;

TransportFactory TcpTransportFactory() {
  return [] { return std::make_unique<platform::TcpTransport>(); };
}

platform::Transport& TTCPConnection::Transport() {
  if (!transport_) throw ENotConnected("Not connected.");
  return *transport_;
}

platform::Transport& TTCPConnection::TransportCreatedOnce() {
  if (!transport_) transport_ = makeTransport_();
  return *transport_;
}

void TTCPConnection::SetTransportFactory(TransportFactory factory) {
  transport_.reset();
  makeTransport_ = std::move(factory);
}

bool TTCPConnection::IsConnected() { return transport_ && transport_->Connected(); }

void TTCPConnection::DisconnectFromServer(bool notifyPeer) {
  std::exception_ptr quitFailure;
  // QUIT only to a server that is still there and has not spoken out of
  // turn: a reply already waiting could not be told from QUIT's own.
  // A QUIT's reply already read in with the message's needs no look at the
  // socket first.
  const bool quitReplyIn = quitSent_ && transport_ && transport_->HasUnreadBytes();
  const bool inStep = notifyPeer && !outOfStep_ && (quitReplyIn || IsConnected());
  if (inStep && quitSent_) {
    // The answer to a QUIT that left with the message may already be read
    // in, the server gone after it: it is taken all the same, so the close
    // leaves nothing unread behind.
    try {
      ReadReplyLines();
      CheckReplyCode(LastReply().CodeValue(), {221});
    } catch (...) {
      quitFailure = std::current_exception();
    }
  } else if (inStep && transport_->IsOpen() && !transport_->HasUnreadBytes()) {
    try {
      SendQuit();
    } catch (...) {
      quitFailure = std::current_exception();
    }
  }
  quitSent_ = false;
  // Always closed, also when the server closed first and left bytes
  // unread: the next connect must start clean.
  if (transport_) {
    const bool wasOpen = transport_->IsOpen();
    transport_->Close();
    outOfStep_ = false;
    if (wasOpen && OnDisconnected) OnDisconnected();
  }
  if (quitFailure) std::rethrow_exception(quitFailure);
}

int TTCPConnection::CheckReplyCode(int code, const TReplyCodes& accepted) {
  const bool accept = accepted.empty() || std::find(accepted.begin(), accepted.end(), code) != accepted.end();
  if (!accept) LastReply().RaiseForReply();
  return code;
}

void TTCPConnection::ReadReplyLines() {
  platform::Transport& transport = Transport();
  // The read limit bounds the whole reply, so a server that trickles its
  // lines cannot hold the client longer than one quiet server could.
  const platform::Transport::Deadline deadline = transport.ReadDeadline();
  ParseReplyFrom([&transport, deadline] { return transport.ReadLnUntil(deadline); });
}

void TTCPConnection::ParseReplyFrom(const std::function<std::string()>& nextLine) {
  try {
    LastReply().ParseReply(ReadRawReplyLines([this, &nextLine] {
      std::string line = nextLine();
      Trace('S', line);
      return line;
    }));
  } catch (const platform::EReadTimeout&) {
    outOfStep_ = true;
    throw;
  }
}

int TTCPConnection::ReadReply(const TReplyCodes& accepted) {
  ReadReplyLines();
  return CheckReplyCode(LastReply().CodeValue(), accepted);
}

int TTCPConnection::SendCommand(std::string_view line, const TReplyCodes& accepted) {
  platform::Transport& transport = Transport();
  CheckCommandLine(line);
  Trace('C', line);
  transport.WriteLine(line);
  return ReadReply(accepted);
}

int TTCPConnection::SendSecretCommand(std::string_view line, std::string_view shown, std::int16_t code) {
  platform::Transport& transport = Transport();
  CheckCommandLine(line);
  Trace('C', shown);
  transport.WriteLine(line);
  return ReadReply(code == -1 ? TReplyCodes{} : TReplyCodes{code});
}

int TTCPConnection::SendCommand(std::string_view line, std::int16_t code) {
  return SendCommand(line, code == -1 ? TReplyCodes{} : TReplyCodes{code});
}

void CheckCommandLine(std::string_view line) {
  if (line.find_first_of("\r\n") != std::string_view::npos) throw ELineBreakInCommand();
  if (line.find('\0') != std::string_view::npos) throw ENulInCommand();
}

}  // namespace smtp
