#pragma once
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <string>

#include <gtest/gtest.h>

#include "platform/CodePage.h"

namespace recipients::testing {

inline std::string Gbk(const char* utf8) {
  return platform::CodePage::Get(platform::CodePage::Kind::Gbk).FromUtf8(utf8);
}

// Runs statements on a database of the test's own, through a connection of
// its own, so that what the import reads was put there independently.
class FixtureDb {
 public:
  explicit FixtureDb(QSqlDatabase db) : db_(std::move(db)) {}

  static FixtureDb Sqlite(const QString& path) {
    static int next = 0;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture-%1").arg(++next));
    db.setDatabaseName(path);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return FixtureDb(db);
  }

  void Exec(const QString& sql) {
    QSqlQuery query(db_);
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
  }

 private:
  QSqlDatabase db_;
};

// A folder of the test's own that holds the SQLite files and stands for the
// user's configuration folder (where the data link files live).
class ScratchFolder {
 public:
  ScratchFolder() {
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
  }
  ~ScratchFolder() { qputenv("XDG_CONFIG_HOME", savedConfig_); }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  std::string PathBytes(const QString& name) const { return Path(name).toStdString(); }
  QString DataLinks() const {
    const QString folder = dir_.filePath(QStringLiteral("bulkmail/datalinks"));
    QDir().mkpath(folder);
    return folder;
  }

 private:
  QTemporaryDir dir_;
  QByteArray savedConfig_;
};

}  // namespace recipients::testing
