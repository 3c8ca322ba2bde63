/*
 * Turns one run of RunHistory into a report. ReportOf gathers the run's header, failure causes, a
 * capped list of failed rows and the chart pictures. ReportHtml renders all of it as one HTML
 * page, escaping every text it inserts. The HTML writer embeds the pictures as base64 PNG data
 * URIs. The PDF writer registers them as document resources and prints the same HTML to an A4
 * page. Both writers write the file through platform::WriteFileReplacing.
 */
#include "app/history/HistoryReport.h"

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include "platform/FileReplacement.h"
#include "platform/qt/TextBoundary.h"

namespace campaign {

namespace {

// Every piece of text goes through this, so a subject or name containing < or & shows as text, not
// markup.
QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

QString Cell(const QString& text) { return QStringLiteral("<td>") + Escaped(text) + QStringLiteral("</td>"); }

QString Line(const QString& label, const QString& value) {
  return QStringLiteral("<tr><th align=\"left\">") + Escaped(label) + QStringLiteral("</th>") + Cell(value) +
         QStringLiteral("</tr>\n");
}

// Zero or a negative value is shown as no limit.
QString Limit(int value) { return value > 0 ? QString::number(value) : QStringLiteral("不限"); }

// An invalid time, such as the end of a run still going, is shown as in progress.
QString TimeText(const QDateTime& time) {
  return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("进行中");
}

// QFile::encodeName gives the path in the local file-system encoding.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

// Integer division drops the milliseconds. For example, 3723000 ms is 3723 s, which gives "1 小时 02
// 分 03 秒". 59999 ms gives "59 秒". The minutes and seconds after the first unit are zero-padded to
// two digits.
QString DurationText(qint64 ms) {
  const qint64 seconds = ms / 1000;
  if (seconds < 60) return QStringLiteral("%1 秒").arg(seconds);
  if (seconds < 3600) return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1 小时 %2 分 %3 秒")
      .arg(seconds / 3600)
      .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Both RequireTLS and ExplicitTLS are named STARTTLS. NoTLSSupport and any value outside the
// switch reach the final return.
QString SecurityName(smtp::TUseTLS security) {
  switch (security) {
    case smtp::TUseTLS::utUseImplicitTLS:
      return QStringLiteral("SSL/TLS");
    case smtp::TUseTLS::utUseRequireTLS:
    case smtp::TUseTLS::utUseExplicitTLS:
      return QStringLiteral("STARTTLS");
    case smtp::TUseTLS::utNoTLSSupport:
      break;
  }
  return QStringLiteral("无");
}

RunReport ReportOf(RunHistory& history, std::int64_t run, std::vector<QImage> pictures) {
  RunReport report;
  // A run that cannot be found yields a default HistoryRun, so the report still renders.
  report.run = history.Run(run).value_or(HistoryRun{});
  report.causes = history.FailureCauses(run);
  // false asks for the same set ResendFailed gets when 包括永久失败的地址 is ticked.
  report.failed = history.FailedRows(run, false);
  // The total is taken before truncating, so the page can say how many rows were left out. For
  // example, 1500 failed rows gives 1000 listed and a note for 500.
  report.failedTotal = static_cast<int>(report.failed.size());
  if (report.failed.size() > RunReport::kMaxFailedRows) report.failed.resize(RunReport::kMaxFailedRows);
  report.pictures = std::move(pictures);
  return report;
}

QString ReportHtml(const RunReport& report, const std::vector<QString>& pictureSources) {
  const HistoryRun& run = report.run;
  // The subject is held as UTF-8 bytes.
  const QString subject = QString::fromUtf8(run.subject.data(), static_cast<qsizetype>(run.subject.size()));
  QString html = QStringLiteral(
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>发送报告</title>"
      "<style>body{font-family:sans-serif} table{border-collapse:collapse} "
      "td,th{border:1px solid #999;padding:2px 8px}</style></head><body>\n");
  html += QStringLiteral("<h1>发送报告：") + Escaped(subject) + QStringLiteral("</h1>\n<table>\n");
  html += Line(QStringLiteral("开始时间"), TimeText(run.started));
  html += Line(QStringLiteral("结束时间"), TimeText(run.ended));
  html += Line(QStringLiteral("用时"), DurationText(run.DurationMs()));
  html += Line(QStringLiteral("发件账号"), platform::qt::ToQString(run.account));
  html += Line(QStringLiteral("发件地址"), platform::qt::ToQString(run.fromAddress));
  html += Line(QStringLiteral("服务器"),
               QStringLiteral("%1:%2（%3）").arg(platform::qt::ToQString(run.host)).arg(run.port).arg(SecurityName(run.security)));
  html += Line(QStringLiteral("同时连接数"), QString::number(run.options.connections));
  html += Line(QStringLiteral("每分钟最多发送"), Limit(run.options.perMinute));
  html += Line(QStringLiteral("每小时最多发送"), Limit(run.options.perHour));
  html += Line(QStringLiteral("临时失败重试次数"), QString::number(run.options.retries));
  html += Line(QStringLiteral("地址总数"), QString::number(run.total));
  html += Line(QStringLiteral("成功"), QString::number(run.sent));
  html += Line(QStringLiteral("失败"), QString::number(run.failed));
  html += Line(QStringLiteral("结果未知"), QString::number(run.unknown));
  html += Line(QStringLiteral("未发送"), QString::number(run.skipped));
  html += QStringLiteral("</table>\n");
  // Each source is escaped inside the attribute, and every picture is drawn 480 wide.
  for (const QString& source : pictureSources) {
    html += QStringLiteral("<p><img src=\"") + Escaped(source) + QStringLiteral("\" width=\"480\"></p>\n");
  }
  html += QStringLiteral("<h2>失败原因</h2>\n");
  if (report.causes.empty()) {
    html += QStringLiteral("<p>没有失败的地址。</p>\n");
  } else {
    html += QStringLiteral("<table><tr><th>原因</th><th>地址数</th></tr>\n");
    for (const auto& [cause, count] : report.causes) {
      // Only the cause is set, the same way as the reason chart, to reuse ReasonLabel.
      FailureReason reason;
      reason.cause = cause;
      html += QStringLiteral("<tr>") + Cell(ReasonLabel(reason)) + Cell(QString::number(count)) +
              QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n");
  }
  if (!report.failed.empty()) {
    html += QStringLiteral("<h2>失败的地址</h2>\n<table><tr><th>序号</th><th>姓名</th><th>邮件地址</th></tr>\n");
    for (const RunRow& row : report.failed) {
      // Row indexes are zero-based, so one is added for display.
      html += QStringLiteral("<tr>") + Cell(QString::number(row.index + 1)) + Cell(platform::qt::ToQString(row.name)) +
              Cell(platform::qt::ToQString(row.address)) + QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n");
    // This line appears only when the list was truncated.
    if (report.failedTotal > static_cast<int>(report.failed.size())) {
      html += QStringLiteral("<p>另有 %1 个失败的地址未列出。</p>\n")
                  .arg(report.failedTotal - static_cast<int>(report.failed.size()));
    }
  }
  html += QStringLiteral("</body></html>\n");
  return html;
}

void WriteHtmlReport(const QString& path, const RunReport& report) {
  std::vector<QString> sources;
  for (const QImage& picture : report.pictures) {
    // Each image is saved as PNG into memory and turned into a data URI, so the HTML file needs no
    // files beside it.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    sources.push_back(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
  }
  // toStdString gives UTF-8, which matches the page's meta charset.
  platform::WriteFileReplacing(LocalPath(path), ReportHtml(report, sources).toStdString());
}

void WritePdfReport(const QString& path, const RunReport& report) {
  QTextDocument document;
  std::vector<QString> sources;
  for (std::size_t i = 0; i < report.pictures.size(); ++i) {
    // The names run picture-0.png, picture-1.png and so on. They are registered as resources
    // before setHtml, so the img tags resolve to them.
    const QString name = QStringLiteral("picture-%1.png").arg(i);
    document.addResource(QTextDocument::ImageResource, QUrl(name), report.pictures[i]);
    sources.push_back(name);
  }
  document.setHtml(ReportHtml(report, sources));
  QByteArray pdf;
  {
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(QStringLiteral("发送报告"));
    writer.setCreator(QStringLiteral("bulkmail"));
    document.print(&writer);
  }
  platform::WriteFileReplacing(LocalPath(path), pdf.toStdString());
}

}  // namespace campaign
