#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

namespace cli {

// What the command line asks of one run of bulkmail-send.
struct SendOptions {
  QString settingsPath;  // empty: Setup.ini beside the program
  QString listPath;
  QString sheet;  // of a workbook list: a name or a number from 1; empty: the first
  QString subject;
  QString bodyPath;
  // A saved template (subject, body, content type, attachments); --subject
  // and --body given too count over its own.
  QString templatePath;
  // Rows whose merged text would leave a field blank are sent anyway.
  bool allowEmptyFields = false;
  QString contentType = QStringLiteral("text/html");
  QString charset = QStringLiteral("gb2312");
  QStringList attachments;
  QString successLog;
  QString failLog;
  QString reasons;
  QString journalPath;
  QString tracePath;  // the SMTP dialogue of every row, the login masked  // empty: the window's journal in the user's data folder
  QString outputFolder = QStringLiteral("eml");  // where --dry-run writes
  // Given: counts over the settings file's value.
  std::optional<int> connections;
  std::optional<int> perMinute;
  bool reuseSession = false;
  // The password may cross without encryption (a relay on the same machine).
  bool allowPlainLogin = false;
  QString trustFingerprint;  // "SHA256:..." of a certificate to trust; over the settings file's
  // When to send: not before startAt, inside the window's hours (on
  // working days only when asked), at most perDay messages a day.
  QDateTime startAt;
  QTime windowFrom;
  QTime windowTo;
  bool workingDays = false;
  std::optional<int> perDay;
  bool dryRun = false;
  bool resume = false;
  bool checkMailbox = false;  // read the sending mailbox for bounces and unsubscribes instead of sending
  // Sends also to the addresses on the list of those that get no more mail.
  bool ignoreSuppression = false;
  QString unsubscribeUrl;  // https: a one-click unsubscribe link in the headers and for <%unsubscribe%>
  bool help = false;
  bool version = false;
};

struct ParsedCommandLine {
  SendOptions options;
  QString error;  // Chinese, then English; empty when the line is understood
};

// The arguments after the program's name.
ParsedCommandLine ParseCommandLine(const QStringList& arguments);

// The usage text, in Chinese and in English.
QString HelpText();
QString VersionText();

}  // namespace cli
