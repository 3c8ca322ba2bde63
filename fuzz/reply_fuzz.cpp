// Arbitrary server bytes through line reading, reply reading, parsing and
// judging. The only failures allowed are the ones a server can cause: a
// line over the limit, an invalid reply code, and the reply error itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mail/TextLines.h"
#include "platform/ReceiveBuffer.h"
#include "platform/TransportErrors.h"
#include "smtp/Reply.h"
#include "smtp/SmtpErrors.h"
#include "smtp/SmtpText.h"

namespace {

// The server's bytes, delivered in chunks as the network might cut them.
class ServerBytes {
 public:
  ServerBytes(std::string_view bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}

  std::string ReadLine() {
    std::string line;
    while (!buffer_.TakeLine(line)) {
      if (bytes_.empty()) throw platform::EConnClosedGracefully();
      const std::size_t n = bytes_.size() < chunk_ ? bytes_.size() : chunk_;
      buffer_.Append(bytes_.substr(0, n));
      bytes_.remove_prefix(n);
    }
    return line;
  }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
  platform::ReceiveBuffer buffer_;
};

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// What the client does with a reply once read: judge it, raise it, copy it.
void Judge(const smtp::TReplySMTP& reply) {
  const int code = reply.CodeValue();
  Require(code == 0 || (code >= 100 && code <= 999));
  Require(code != 0 || smtp::text::Trim(reply.Code()).empty());
  try {
    reply.RaiseForReply();
  } catch (const smtp::ESMTPReplyError& e) {
    Require(e.ReplyCode() == code);
    // what() stops at a NUL byte the server may have sent.
    Require(smtp::text::JoinLines(reply.Text()).rfind(e.what(), 0) == 0);
  }
  smtp::TReplySMTP copy;
  copy.Text() = mail::SplitTextLines(smtp::text::JoinLines(reply.Text()));
  copy.StoreCode(std::to_string(code));
  copy.EnhancedCode() = smtp::CopyThroughText(reply.EnhancedCode());
  try {
    copy.RaiseForReply();
  } catch (const smtp::ESMTPReplyError& e) {
    Require(e.ReplyCode() == code);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 64;
  ServerBytes server(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), chunk);
  smtp::TReplySMTP reply;  // one reply object for every reply, as the client keeps it
  for (;;) {
    try {
      reply.ParseReply(smtp::ReadRawReplyLines([&server] { return server.ReadLine(); }));
      Judge(reply);
    } catch (const platform::EConnClosedGracefully&) {
      return 0;
    } catch (const platform::EReadLnMaxLineLengthExceeded&) {
      return 0;
    } catch (const smtp::ESMTPReply&) {
      throw;  // a fault in the form of an enhanced code must not escape
    } catch (const smtp::EMailException& e) {
      if (std::string_view(e.what()).rfind("Reply Code is not valid: ", 0) != 0) throw;
      Require(reply.Code().empty() && reply.Text().empty());
    }
  }
}
