#pragma once
#include "mail/Message.h"
#include "smtp/ExplicitTlsClient.h"

namespace smtp {

// A client that sends messages: the writer writes through the connection.
class TMessageClient : public TExplicitTLSClient {
 public:
  // Header lines, empty line and body as the message writer makes them.
  virtual void WriteMessage(mail::TMessage& message, bool headersOnly);

 protected:
  using TExplicitTLSClient::TExplicitTLSClient;
};

}  // namespace smtp
