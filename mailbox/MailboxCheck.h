#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/FindingSink.h"
#include "mailbox/FindingTally.h"
#include "mailbox/ImapAccount.h"
#include "mailbox/MailboxState.h"

namespace mailbox {

struct CheckProgress {
  std::string folder;  // UTF-8
  int done = 0;        // messages of this folder read
  int total = 0;       // new messages in this folder
};

struct CheckOutcome {
  FindingTally tally;
  bool complete = false;  // every new message of every folder was read
  bool cancelled = false;
  std::string error;      // Chinese, when not complete

  // The summary line, and the error after it when there is one.
  std::string Text() const;
};

// One check of one mailbox: logs in, opens each folder read-only
// (EXAMINE), reads the messages new since the last check (by UID, within
// UIDVALIDITY), hands each verdict to the sink and records each message's
// UID once it is handled, so a connection lost in the middle leaves the
// mark at the last message that was read whole. Blocking: run it on a
// worker thread; Cancel() from any other.
class MailboxCheck {
 public:
  MailboxCheck(ImapAccount account, MailboxState state, FindingSink& sink, ApplyOptions options = {});

  void OnProgress(std::function<void(const CheckProgress&)> progress) { progress_ = std::move(progress); }
  CheckOutcome Run();
  void Cancel() { cancelled_ = true; }

  // How much of each message is read: the report and the notice come
  // before the returned message, and a huge message must not stall the
  // check. libcurl takes at most 300 KB of a command's response.
  static constexpr std::size_t kBytesPerMessage = 256 * 1024;

 private:
  ImapAccount account_;
  MailboxState state_;
  FindingSink& sink_;
  ApplyOptions options_;
  std::function<void(const CheckProgress&)> progress_;
  std::atomic<bool> cancelled_{false};
};

// A folder name as IMAP writes it: modified UTF-7, quoted.
std::string ImapFolderArgument(std::string_view utf8Name);

}  // namespace mailbox
