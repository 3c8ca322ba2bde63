/*
 * Keeps a count of open blocks so that each batch begun on the transport is ended or abandoned
 * exactly once; EndBlock with none open does nothing.
 */
#include "smtp/TransportSink.h"

namespace smtp {

void TransportSink::BeginBlock() {
  transport_.BeginBatch();
  ++openBlocks_;
}

void TransportSink::EndBlock() {
  if (openBlocks_ == 0) return;
  --openBlocks_;
  transport_.EndBatch();
}

void TransportSink::AbandonOpenBlocks() noexcept {
  for (; openBlocks_ > 0; --openBlocks_) transport_.AbandonBatch();
}

}  // namespace smtp
