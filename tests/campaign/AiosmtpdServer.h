#pragma once
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace campaign::testing {

// Debian's aiosmtpd on a free loopback port, with AUTH LOGIN and no TLS,
// saving every message it accepts as N.eml and its envelope as N.env.
class AiosmtpdServer {
 public:
  AiosmtpdServer(const QString& user, const QString& password, const QStringList& options) {
    process_.setProgram(QStringLiteral("/usr/bin/python3"));
    process_.setArguments(QStringList{QStringLiteral(BULKMAIL_TEST_SUPPORT_DIR "/aiosmtpd_server.py"), folder_.path(),
                                      user, password} +
                          options);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (process_.waitForStarted(10000) && process_.waitForReadyRead(20000)) {
      port_ = process_.readLine().trimmed().toInt();
    }
  }
  ~AiosmtpdServer() {
    // Closing its input ends it; a kill if it does not go.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  AiosmtpdServer(const AiosmtpdServer&) = delete;
  AiosmtpdServer& operator=(const AiosmtpdServer&) = delete;

  int Port() const { return port_; }
  QString MessagePath(int number) const { return folder_.filePath(QString::number(number) + QStringLiteral(".eml")); }
  int MessageCount() const {
    return static_cast<int>(QDir(folder_.path()).entryList({QStringLiteral("*.eml")}, QDir::Files).size());
  }
  QStringList Envelope(int number) const {
    QFile file(folder_.filePath(QString::number(number) + QStringLiteral(".env")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

 private:
  QTemporaryDir folder_;
  QProcess process_;
  int port_ = 0;
};

// What Python's email package reads in a received message.
inline QJsonObject ReadWithPythonEmail(const QString& path) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(CAMPAIGN_TEST_DIR "/read_sent_message.py"), path});
  python.waitForFinished(30000);
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

}  // namespace campaign::testing
