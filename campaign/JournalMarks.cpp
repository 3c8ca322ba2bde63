/*
 * Writes row marks into the journal's rows table, each batch in one transaction, over a SQLite
 * connection that Write opens on first use. Open prepares the begin, update, commit and rollback
 * statements once, and Run steps and resets them so they can be reused. Every SQLite error goes
 * through Fail, which keeps SQLite's message, closes the connection and throws, so the next Write
 * opens the connection again.
 */
#include "campaign/JournalMarks.h"

#include <stdexcept>

namespace campaign {

namespace {

constexpr const char* kUpdate =
    "UPDATE rows SET state = ?, error_class = ?, code = ?, enhanced_code = ?, text = ?, time = ? "
    "WHERE list_index = ?";

void BindText(sqlite3_stmt* statement, int column, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the bind.
  sqlite3_bind_text(statement, column, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The journal keeps the server's words as bytes, as they came.
void BindBytes(sqlite3_stmt* statement, int column, const std::string& bytes) {
  sqlite3_bind_blob(statement, column, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

}  // namespace

void JournalMarks::Open() {
  if (db_ != nullptr) return;
  // The journal's own connection made the file and its tables: a file that
  // has gone since is an error, not a new empty journal.
  const int opened = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (opened != SQLITE_OK) Fail();
  // Another connection may hold the file's lock: a step waits up to 5000 ms for it before failing
  // as busy.
  sqlite3_busy_timeout(db_, 5000);
  const auto prepare = [this](const char* text, sqlite3_stmt** statement) {
    if (sqlite3_prepare_v2(db_, text, -1, statement, nullptr) != SQLITE_OK) Fail();
  };
  if (sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  // IMMEDIATE takes the write lock at BEGIN, so a busy file fails there and not partway through
  // the updates.
  prepare("BEGIN IMMEDIATE", &begin_);
  prepare(kUpdate, &update_);
  prepare("COMMIT", &commit_);
  prepare("ROLLBACK", &rollback_);
}

void JournalMarks::Close() {
  // Finalizing a null statement does nothing, and the nulled members make a second Close, such as
  // the destructor's after Fail, harmless.
  for (sqlite3_stmt** statement : {&begin_, &update_, &commit_, &rollback_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

void JournalMarks::CloseWithoutCheckpoint() {
  if (db_ != nullptr) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  Close();
}

void JournalMarks::Fail() {
  const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
  Close();
  throw std::runtime_error(why);
}

void JournalMarks::Run(sqlite3_stmt* statement) {
  const int stepped = sqlite3_step(statement);
  // The statement is reset whatever the result, so the next call can step it again.
  sqlite3_reset(statement);
  if (stepped != SQLITE_DONE && stepped != SQLITE_ROW) Fail();
}

void JournalMarks::Write(const std::vector<JournalMark>& marks) {
  Open();
  Run(begin_);
  try {
    for (const JournalMark& mark : marks) {
      sqlite3_bind_int(update_, 1, static_cast<int>(mark.state));
      BindText(update_, 2, CauseName(mark.reason.cause));
      sqlite3_bind_int(update_, 3, mark.reason.code);
      BindText(update_, 4, mark.reason.enhancedCode);
      BindBytes(update_, 5, mark.reason.text);
      BindText(update_, 6, mark.time);
      // A mark whose index matches no row updates nothing and is not an error; an empty batch
      // still begins and commits.
      sqlite3_bind_int(update_, 7, mark.index);
      Run(update_);
    }
    Run(commit_);
  } catch (...) {
    // A failure closes the connection, and closing rolls back.
    if (db_ != nullptr) Run(rollback_);
    throw;
  }
}

}  // namespace campaign
