/*
 * Turns the argument list of bulkmail-send into SendOptions or a bilingual error message. Two
 * static tables drive the parse: Flags maps names to bool members that are set to true, and
 * ValueOptions maps names to Setter closures that store a value or return an error text.
 * ParseCommandLine walks the arguments once and stops at the first error; only after a clean parse
 * does MissingForNewRun check that a new run names its list and its content. HelpText and
 * VersionText give the texts for --help and --version.
 */
#include "cli/CommandLine.h"

#include <QCoreApplication>
#include <functional>
#include <map>
#include <optional>

#include "campaign/SendSchedule.h"
#include "campaign/SendSettings.h"

namespace cli {

namespace {

using Setter = std::function<QString(SendOptions&, const QString&)>;

// Every error reads "Chinese (English)", which keeps the error field's rule that the Chinese comes
// first.
QString Bilingual(const QString& chinese, const QString& english) {
  return chinese + QStringLiteral(" (") + english + QLatin1Char(')');
}

// Stores the value unchanged; an empty QString returned means success, the contract every Setter
// keeps. Repeating the option keeps the last value.
Setter Text(QString SendOptions::*field) {
  return [field](SendOptions& options, const QString& value) {
    options.*field = value;
    return QString();
  };
}

// Accepts only a value that QString::toInt reads whole and that lies inside low to high inclusive;
// otherwise the field stays as it was, and the message names the option, the range and, in the
// Chinese half, the value given. Example: --connections 0 against a low of 1 fails.
Setter Number(std::optional<int> SendOptions::*field, int low, int high, const QString& name) {
  return [=](SendOptions& options, const QString& value) {
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < low || number > high) {
      return Bilingual(QStringLiteral("%1 须为 %2 到 %3 之间的整数：%4").arg(name).arg(low).arg(high).arg(value),
                       QStringLiteral("%1 must be a whole number from %2 to %3").arg(name).arg(low).arg(high));
    }
    options.*field = number;
    return QString();
  };
}

// Options that take a value, by their name.
const std::map<QString, Setter>& ValueOptions() {
  // Built once, on the first call, as a function-local static; lookup by QString key is exact and
  // case-sensitive.
  static const std::map<QString, Setter> options = {
      {QStringLiteral("--settings"), Text(&SendOptions::settingsPath)},
      {QStringLiteral("--list"), Text(&SendOptions::listPath)},
      {QStringLiteral("--sheet"), Text(&SendOptions::sheet)},
      {QStringLiteral("--subject"), Text(&SendOptions::subject)},
      {QStringLiteral("--body"), Text(&SendOptions::bodyPath)},
      {QStringLiteral("--template"), Text(&SendOptions::templatePath)},
      {QStringLiteral("--content-type"), Text(&SendOptions::contentType)},
      {QStringLiteral("--charset"), Text(&SendOptions::charset)},
      {QStringLiteral("--attach"),
       [](SendOptions& options, const QString& value) {
         // Appends, so each repeated --attach adds one more attachment, in order.
         options.attachments.append(value);
         return QString();
       }},
      {QStringLiteral("--success-log"), Text(&SendOptions::successLog)},
      {QStringLiteral("--fail-log"), Text(&SendOptions::failLog)},
      {QStringLiteral("--reasons"), Text(&SendOptions::reasons)},
      {QStringLiteral("--journal"), Text(&SendOptions::journalPath)},
      {QStringLiteral("--trace"), Text(&SendOptions::tracePath)},
      {QStringLiteral("--trust-fingerprint"), Text(&SendOptions::trustFingerprint)},
      {QStringLiteral("--output-dir"), Text(&SendOptions::outputFolder)},
      {QStringLiteral("--unsubscribe-url"), Text(&SendOptions::unsubscribeUrl)},
      {QStringLiteral("--connections"), Number(&SendOptions::connections, 1, campaign::RunOptions::kMaxConnections,
                                               QStringLiteral("--connections"))},
      {QStringLiteral("--rate"), Number(&SendOptions::perMinute, 0, 1000000, QStringLiteral("--rate"))},
      {QStringLiteral("--per-day"), Number(&SendOptions::perDay, 1, 100000000, QStringLiteral("--per-day"))},
      {QStringLiteral("--start-at"),
       [](SendOptions& options, const QString& value) {
         // startAt is stored even when the parse fails, so the invalid value stays in the options
         // next to the returned error.
         options.startAt = campaign::ParseStartTime(value);
         return options.startAt.isValid()
                    ? QString()
                    : Bilingual(QStringLiteral("--start-at 须为“年-月-日 时:分”形式的时间：%1").arg(value),
                                QStringLiteral("--start-at takes a time like \"2026-12-17 09:00\""));
       }},
      {QStringLiteral("--window"),
       [](SendOptions& options, const QString& value) {
         // One parse yields both ends, so windowFrom and windowTo are only ever set together.
         const auto hours = campaign::ParseWindow(value);
         if (!hours) {
           return Bilingual(QStringLiteral("--window 须为“时:分-时:分”形式的时段：%1").arg(value),
                            QStringLiteral("--window takes hours like 09:00-18:00"));
         }
         options.windowFrom = hours->first;
         options.windowTo = hours->second;
         return QString();
       }},
  };
  return options;
}

// Flags take no value; the member pointer lets a single line in ParseCommandLine set any of them.
const std::map<QString, bool SendOptions::*>& Flags() {
  // -h is the only short name; help and version, like resume and check-mailbox, exempt the line
  // from MissingForNewRun.
  static const std::map<QString, bool SendOptions::*> flags = {
      {QStringLiteral("--dry-run"), &SendOptions::dryRun}, {QStringLiteral("--resume"), &SendOptions::resume},
      {QStringLiteral("--help"), &SendOptions::help},      {QStringLiteral("-h"), &SendOptions::help},
      {QStringLiteral("--version"), &SendOptions::version},
      {QStringLiteral("--reuse-session"), &SendOptions::reuseSession},
      {QStringLiteral("--working-days"), &SendOptions::workingDays},
      {QStringLiteral("--allow-plain-login"), &SendOptions::allowPlainLogin},
      {QStringLiteral("--check-mailbox"), &SendOptions::checkMailbox},
      {QStringLiteral("--allow-empty-fields"), &SendOptions::allowEmptyFields},
      {QStringLiteral("--ignore-suppression"), &SendOptions::ignoreSuppression}};
  return flags;
}

// What a run needs besides the settings file, unless it continues one.
QString MissingForNewRun(const SendOptions& options) {
  // These modes do not start a new send, so they need neither a list nor content.
  if (options.resume || options.help || options.version || options.checkMailbox) return QString();
  if (options.listPath.isEmpty()) {
    return Bilingual(QStringLiteral("缺少收件人列表：请用 --list 指定文件"), QStringLiteral("--list FILE is required"));
  }
  // A template counts as content, since it carries its own body.
  if (options.bodyPath.isEmpty() && options.templatePath.isEmpty()) {
    return Bilingual(QStringLiteral("缺少邮件内容：请用 --body 指定文件"), QStringLiteral("--body FILE is required"));
  }
  return QString();
}

}  // namespace

ParsedCommandLine ParseCommandLine(const QStringList& arguments) {
  ParsedCommandLine parsed;
  // The error test in the loop condition ends the walk at the first bad argument, so later
  // arguments are never looked at.
  for (qsizetype i = 0; i < arguments.size() && parsed.error.isEmpty(); ++i) {
    QString name = arguments[i];
    std::optional<QString> value;
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    // Only long names take "--name=value"; the value is everything after the first '=' and may be
    // empty. "-h=x" stays whole and so is unknown.
    if (name.startsWith(QStringLiteral("--")) && equals > 0) {
      value = name.mid(equals + 1);
      name.truncate(equals);
    }
    // A flag written with "=value" skips this branch and, not being a value option, ends up
    // unknown. Example: "--dry-run=1" gives the unknown-argument error.
    if (const auto flag = Flags().find(name); flag != Flags().end() && !value) {
      parsed.options.*(flag->second) = true;
    } else if (const auto option = ValueOptions().find(name); option != ValueOptions().end()) {
      // Without "=", the next argument is taken as the value whatever it looks like, so "--list
      // --dry-run" uses "--dry-run" as the list path.
      if (!value && i + 1 < arguments.size()) value = arguments[++i];
      parsed.error = value ? option->second(parsed.options, *value)
                           : Bilingual(QStringLiteral("选项 %1 缺少值").arg(name),
                                       QStringLiteral("option %1 needs a value").arg(name));
    } else {
      // The Chinese half echoes the whole argument as given, "=value" included.
      parsed.error = Bilingual(QStringLiteral("无法识别的参数：%1").arg(arguments[i]),
                               QStringLiteral("unknown argument; see --help"));
    }
  }
  // The required-option checks run only after a clean parse, so a syntax error is what gets
  // reported first.
  if (parsed.error.isEmpty()) parsed.error = MissingForNewRun(parsed.options);
  return parsed;
}

QString VersionText() {
  return QStringLiteral("bulkmail-send %1\n").arg(QCoreApplication::applicationVersion());
}

// Nothing ties this text to Flags or ValueOptions, so an option added to those tables does not
// appear here by itself.
QString HelpText() {
  return QStringLiteral(
      "用法 (usage): bulkmail-send --settings Setup.ini --list 收件人文件 --body 内容文件 [选项]\n"
      "\n"
      "按“系统设置”中的服务器与账号，把同一封邮件逐一发给列表中的每个地址；\n"
      "邮件内容中的 <%mail%> 换成收件人的地址。\n"
      "Sends one message to every address of a list with the server and account of Setup.ini;\n"
      "<%mail%> in the body becomes each recipient's address.\n"
      "\n"
      "  --settings 文件        设置文件（与主程序相同，密码受保护）；默认为主程序所用的 Setup.ini\n"
      "                         settings file of the window (default: Setup.ini beside the program)\n"
      "  --list 文件            收件人：地址文件、列表文件 (.ydb)、CSV/TSV、.xlsx 或 .xls\n"
      "  --template 文件        邮件模板（标题、内容、附件）；--subject、--body 另给时优先 (a saved template)\n"
      "  --allow-empty-fields   有收件人的字段为空时仍然发送 (send rows that leave a field blank)\n"
      "  --sheet 工作表         工作簿中的工作表名称或序号（从 1 起），默认第一个 (sheet of a workbook)\n"
      "                         recipients: address file, list file, CSV/TSV, .xlsx or .xls\n"
      "  --subject 标题         邮件标题 (subject)\n"
      "  --body 文件            邮件内容，HTML 或纯文本 (body file, HTML or text)\n"
      "  --content-type 类型    默认 text/html (default text/html)\n"
      "  --charset 字符集       默认 gb2312 (default gb2312)\n"
      "  --attach 文件          附件，可重复 (attachment, may repeat)\n"
      "  --success-log 文件     发送成功地址列表 (log of sent addresses)\n"
      "  --fail-log 文件        发送失败地址列表 (log of failed addresses)\n"
      "  --reasons 文件         失败原因 CSV (CSV of failure reasons)\n"
      "  --connections N        同时使用的连接数 1-16，默认取设置文件的值，否则 1 (connections at once)\n"
      "  --rate 每分钟封数      发送速度上限，0 为不限；默认取设置文件的值 (messages per minute, 0: no limit)\n"
      "  --reuse-session        一个连接发送多封邮件，其间用 RSET (several messages per connection)\n"
      "  --start-at \"2026-12-17 09:00\"  到此时间才开始发送 (do not send before this local time)\n"
      "  --window 09:00-18:00   只在此时段内发送，时段外暂停并自动继续 (send only within these hours)\n"
      "  --working-days         只在周一至周五发送 (send on Monday to Friday only)\n"
      "  --per-day N            每个账号每天最多发送 N 封，达到后次日自动继续 (at most N a day per account)\n"
      "  --ignore-suppression   也发送给退订与退信名单中的地址 (send to suppressed addresses too)\n"
      "  --unsubscribe-url URL  退订网址，用于邮件头和正文中的 <%unsubscribe%> (one-click unsubscribe link)\n"
      "  --dry-run              不发送，把每封邮件写成 .eml 文件 (write .eml files, send nothing)\n"
      "  --output-dir 文件夹    --dry-run 写入的文件夹，默认 ./eml (folder for --dry-run)\n"
      "  --resume               继续上次未完成的发送 (continue the unfinished run)\n"
      "  --check-mailbox        收取发件邮箱中的退信和退订回信（IMAP），不发送 (read bounces and unsubscribes)\n"
      "  --journal 文件         发送记录文件，默认与主程序相同 (journal file, default: the window's)\n"
      "  --trace 文件           写下每个地址的 SMTP 对话，密码已隐去 (SMTP dialogue of every row, login masked)\n"
      "  --trust-fingerprint SHA256:…  信任此证书（服务器自签名证书的指纹）(trust this certificate)\n"
      "  --allow-plain-login    允许在未加密的连接上发送密码 (allow the password without encryption)\n"
      "  --help, --version\n"
      "\n"
      "按 Ctrl-C 停止：正在发送的邮件发完后停止，再按一次立即中断；之后可用 --resume 继续。\n"
      "Ctrl-C stops after the messages in flight (twice: at once); --resume continues later.\n"
      "\n"
      "退出状态 (exit status): 0 全部发送成功 (all sent), 1 有地址未发送成功 (some not sent),\n"
      "                        2 无法开始发送 (could not start)\n");
}

}  // namespace cli
