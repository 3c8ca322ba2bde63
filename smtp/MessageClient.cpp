/*
 * Streams a message through the connection's transport; on any failure it abandons the sink's open
 * blocks before rethrowing.
 */
#include "smtp/MessageClient.h"

#include "mail/MessageWriter.h"
#include "smtp/TransportSink.h"

namespace smtp {

void TMessageClient::WriteMessage(mail::TMessage& message, bool headersOnly) {
  TransportSink sink(Transport());
  try {
    mail::WriteMessage(sink, message, headersOnly);
  } catch (...) {
    sink.AbandonOpenBlocks();
    throw;
  }
}

}  // namespace smtp
