#pragma once
#include <sqlite3.h>

#include <string>
#include <vector>

#include "campaign/RowOutcome.h"
#include "campaign/RunJournal.h"

namespace campaign {

// A row's new state, as a sending thread hands it over.
struct JournalMark {
  int index = 0;
  JournalState state = JournalState::Queued;
  FailureReason reason;
  std::string time;
};

// The journal's row marks, written through a connection of their own that
// whichever thread holds the journal's turn may use. A row's "sending" mark
// must be on disk before its message leaves; through a connection bound to
// one thread, every row would wait for two thread switches as well.
class JournalMarks {
 public:
  explicit JournalMarks(std::string path) : path_(std::move(path)) {}
  ~JournalMarks() { Close(); }
  JournalMarks(const JournalMarks&) = delete;
  JournalMarks& operator=(const JournalMarks&) = delete;

  // Writes the marks in one transaction; throws std::runtime_error, with
  // SQLite's words, when it cannot (nothing of them is then kept).
  void Write(const std::vector<JournalMark>& marks);
  void Close();
  // For a file about to be removed: as the last connection, SQLite would
  // otherwise copy the log into the file first.
  void CloseWithoutCheckpoint();

 private:
  void Open();
  void Run(sqlite3_stmt* statement);
  [[noreturn]] void Fail();

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
};

}  // namespace campaign
