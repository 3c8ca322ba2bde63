#pragma once
#include <QString>
#include <QStringList>

namespace cli {

// What the command line asks of one run of bulkmail-send.
struct SendOptions {
  QString settingsPath;  // empty: Setup.ini beside the program
  QString listPath;
  QString subject;
  QString bodyPath;
  QString contentType = QStringLiteral("text/html");
  QString charset = QStringLiteral("gb2312");
  QStringList attachments;
  QString successLog;
  QString failLog;
  QString reasons;
  QString journalPath;  // empty: the window's journal in the user's data folder
  QString outputFolder = QStringLiteral("eml");  // where --dry-run writes
  int connections = 1;
  int perMinute = 0;
  bool dryRun = false;
  bool resume = false;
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
