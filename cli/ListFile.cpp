#include "cli/ListFile.h"

#include <QFile>

#include "cli/StartError.h"
#include "platform/FileReplacement.h"
#include "recipients/FileImport.h"
#include "recipients/RecipientList.h"
#include "recipients/XlsWorkbook.h"
#include "recipients/XlsxWorkbook.h"

namespace cli {

namespace {

QString NoEmailColumn(const QString& path) {
  return QStringLiteral("无法判断 %1 中哪一列是邮箱地址：请加一行列名（如“邮箱”） "
                        "(no column of e-mail addresses found; add a header row)")
      .arg(path);
}

std::vector<recipients::TableRow> FirstRows(const std::vector<recipients::TableRow>& rows) {
  return {rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), recipients::kPreviewRows))};
}

// An .xlsx or .xls workbook: its first sheet.
template <class Workbook>
recipients::ImportSummary ImportWorkbook(const std::string& path, const QString& shownPath,
                                         recipients::TRecipientList& list) {
  const Workbook book = Workbook::Open(path);
  const std::vector<recipients::TableRow> rows = book.ReadSheet(0);
  std::vector<std::vector<std::string>> preview;
  for (const recipients::TableRow& row : FirstRows(rows)) preview.push_back(row.fields);
  const recipients::ColumnGuess guess = recipients::GuessColumns(preview);
  if (guess.mapping.emailColumn < 0) throw StartError(NoEmailColumn(shownPath));
  return recipients::RunTableImport(rows, guess.mapping, list);
}

recipients::ImportSummary ImportText(std::string bytes, const QString& shownPath, recipients::TRecipientList& list) {
  const recipients::TextImportPlan plan = recipients::PlanTextImport(std::move(bytes));
  if (plan.IsTable() && plan.guess.mapping.emailColumn < 0) throw StartError(NoEmailColumn(shownPath));
  return recipients::RunTextImport(plan, plan.guess.mapping, list);
}

}  // namespace

LoadedList LoadRecipientFile(const QString& path) {
  const std::string local = QFile::encodeName(path).toStdString();
  recipients::TRecipientList list;
  LoadedList loaded;
  try {
    std::string bytes = platform::ReadWholeFile(local);
    if (recipients::XlsWorkbook::LooksLikeXls(bytes)) {
      loaded.summary = ImportWorkbook<recipients::XlsWorkbook>(local, path, list);
    } else if (recipients::XlsxWorkbook::LooksLikeZip(bytes)) {
      loaded.summary = ImportWorkbook<recipients::XlsxWorkbook>(local, path, list);
    } else {
      loaded.summary = ImportText(std::move(bytes), path, list);
    }
  } catch (const StartError&) {
    throw;
  } catch (const std::exception& error) {
    throw StartError(QStringLiteral("无法读取收件人列表 %1：%2 (cannot read the list)")
                         .arg(path, QString::fromUtf8(error.what())));
  }
  for (int i = 0; i < list.Count(); ++i) loaded.rows.push_back({i, list.Row(i).name, list.Row(i).address});
  if (loaded.rows.empty()) {
    throw StartError(QStringLiteral("收件人列表 %1 中没有可发送的地址 (no address to send to)").arg(path));
  }
  return loaded;
}

}  // namespace cli
