#pragma once
#include <string_view>

#include "mail/LineSink.h"
#include "platform/Transport.h"

namespace smtp {

// Lets the message writer write straight into the transport: its blocks
// become write batches.
class TransportSink : public mail::LineSink {
 public:
  explicit TransportSink(platform::Transport& transport) : transport_(transport) {}

  void WriteText(std::string_view bytes) override { transport_.Write(bytes); }
  void WriteLine(std::string_view line) override { transport_.WriteLine(line); }
  void BeginBlock() override;
  void EndBlock() override;

  // After a failure inside a block: ends the blocks still open without
  // sending, so that no batch outlives the message.
  void AbandonOpenBlocks() noexcept;

 private:
  platform::Transport& transport_;
  int openBlocks_ = 0;
};

}  // namespace smtp
