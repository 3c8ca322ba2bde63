// Imports the rows of an SQLite table into the recipient list, as "确定" of
// the database import does (open, statement, read field by field, code page
// conversion, the list behind its view); the peer is the sqlite3 shell
// reading the same rows in the same run. Prints, last, the ratio.
#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/System.h"
#include "recipients/DbSource.h"
#include "recipients/ImportStatement.h"
#include "recipients/RecipientList.h"
#include "app/recipients/RecipientListView.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kStatement = "SELECT [name],[email] FROM [recipients] WHERE 1=1 ";

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Every third name is Chinese, so that the code page conversion has work.
int Make(const QString& path, int rows) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
  db.setDatabaseName(path);
  if (!db.open()) return 1;
  QSqlQuery query(db);
  query.exec(QStringLiteral("CREATE TABLE recipients (id INTEGER PRIMARY KEY, name TEXT, email TEXT)"));
  db.transaction();
  query.prepare(QStringLiteral("INSERT INTO recipients (name, email) VALUES (?, ?)"));
  for (int i = 0; i < rows; ++i) {
    query.addBindValue(i % 3 == 0 ? QStringLiteral("张三%1").arg(i) : QStringLiteral("User %1").arg(i));
    query.addBindValue(QStringLiteral("user%1@example%2.com").arg(i).arg(i % 97));
    if (!query.exec()) {
      std::fprintf(stderr, "%s\n", query.lastError().text().toStdString().c_str());
      return 1;
    }
  }
  db.commit();
  return 0;
}

// The peer: the sqlite3 shell runs the same statement and prints every row.
size_t SqliteShell(const std::string& path) {
  const std::string command = "sqlite3 '" + path + "' '" + kStatement + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  char buffer[65536];
  size_t lines = 0;
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    for (size_t i = 0; i < got; ++i) lines += buffer[i] == '\n';
  }
  pclose(pipe);
  return lines;
}

int Ours(const std::string& path) {
  recipients::TRecipientList list;
  recipients::TRecipientListView view;
  recipients::ConfigureRecipientListView(&view, &list);
  view.resize(300, 400);
  view.show();
  recipients::DbSource source;
  source.SetConnectionString("Provider=SQLite;Data Source=" + path);
  recipients::DbRecords records = source.Query(kStatement);
  recipients::ReplaceListWithRecords(list, records, true);
  QApplication::processEvents();
  return list.Count();
}

int Time(const std::string& path) {
  constexpr int kRounds = 3;
  double peer = 1e9;
  double ours = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    const size_t lines = SqliteShell(path);
    peer = std::min(peer, Seconds(start));
    start = Clock::now();
    const int rows = Ours(path);
    ours = std::min(ours, Seconds(start));
    if (round == 0) std::printf("sqlite3 lines %zu, imported rows %d\n", lines, rows);
  }
  std::printf("sqlite3 shell: %.3f s\n", peer);
  std::printf("import into the list: %.3f s\n", ours);
  std::printf("ratio db_import %.3f\n", peer / ours);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s make FILE ROWS | time FILE\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  platform::ScopedSystem chinese(platform::ScopedSystem::SimplifiedChinese());
  const std::string mode = argv[1];
  if (mode == "make" && argc > 3) return Make(QString::fromLocal8Bit(argv[2]), std::stoi(argv[3]));
  if (mode == "time") return Time(argv[2]);
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
