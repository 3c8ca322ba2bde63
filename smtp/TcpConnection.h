#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Transport.h"
#include "smtp/Reply.h"

namespace smtp {

// The codes a command accepts; empty accepts any.
using TReplyCodes = std::vector<std::int16_t>;

// Makes the transport of a connection; tests and other runs put their own
// in place of the TCP one.
using TransportFactory = std::function<std::unique_ptr<platform::Transport>()>;
TransportFactory TcpTransportFactory();

// A connection that exchanges one-line commands for replies. It has no
// transport before the first connect and keeps the one it made after that.
class TTCPConnection {
 public:
  virtual ~TTCPConnection();
  TTCPConnection(const TTCPConnection&) = delete;
  TTCPConnection& operator=(const TTCPConnection&) = delete;

  TReply& LastReply() { return *lastReply_; }
  const TReply& LastReply() const { return *lastReply_; }

  // The code when the list is empty or holds it; otherwise the last
  // reply's error is raised.
  int CheckReplyCode(int code, const TReplyCodes& accepted);

  // There is a transport, and it is open or still holds unread bytes.
  bool IsConnected();
  // With notifyPeer and an open connection that holds no unread bytes and
  // is still in step, SendQuit first; the transport is closed in every
  // case, unread bytes and all, and a failure of SendQuit is raised after
  // it.
  virtual void DisconnectFromServer(bool notifyPeer);
  // A reply did not come within the read limit (or the server turned out
  // to speak another protocol): whatever it still sends cannot be matched
  // to a command, so the connection is only closed, without QUIT, which
  // would cost another read limit to a server that is gone.
  bool OutOfStep() const { return outOfStep_; }
  virtual void SendQuit() {}
  // QUIT went out already, pipelined behind the last message: closing
  // only reads its answer.
  void NoteQuitSent() { quitSent_ = true; }

  void ReadReplyLines();
  int ReadReply(const TReplyCodes& accepted);
  int ReadReply(std::int16_t code) { return ReadReply(TReplyCodes{code}); }
  // Writes the line and CR LF, then reads the reply. A line holding CR,
  // LF or NUL is refused before anything is written.
  int SendCommand(std::string_view line, const TReplyCodes& accepted);
  // -1 accepts any code.
  int SendCommand(std::string_view line, std::int16_t code);

  bool HasTransport() const { return transport_ != nullptr; }
  // Throws ENotConnected "Not connected." when there has never been one.
  platform::Transport& Transport();

  // The maker of the transport for the next connect. A transport made by
  // the one before, if any, is closed and given up.
  void SetTransportFactory(TransportFactory factory);

  std::function<void()> OnDisconnected;
  // Hears the dialogue as it goes: 'C' for a line the client sent, 'S' for
  // a line the server sent. A login's data is heard masked, never as sent.
  std::function<void(char side, std::string_view line)> OnTrace;

  // As SendCommand, but the trace hears `shown` in place of the line.
  int SendSecretCommand(std::string_view line, std::string_view shown, std::int16_t code);

 protected:
  explicit TTCPConnection(std::unique_ptr<TReply> reply);
  platform::Transport& TransportCreatedOnce();
  void Trace(char side, std::string_view line) {
    if (OnTrace) OnTrace(side, line);
  }
  // Parses the reply whose lines `nextLine` gives; a read that runs out of
  // time puts the connection out of step.
  void ParseReplyFrom(const std::function<std::string()>& nextLine);
  void MarkOutOfStep() { outOfStep_ = true; }
  // A new connection starts in step.
  void ResetStep() { outOfStep_ = false; }

 private:
  std::unique_ptr<TReply> lastReply_;
  TransportFactory makeTransport_ = TcpTransportFactory();
  std::unique_ptr<platform::Transport> transport_;
  bool outOfStep_ = false;
  bool quitSent_ = false;
};

// Refuses a command line that holds CR, LF or NUL.
void CheckCommandLine(std::string_view line);

}  // namespace smtp
