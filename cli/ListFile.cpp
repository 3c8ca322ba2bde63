/*
 * Loads a recipient file into campaign rows for the command line. The file is read once to tell
 * its kind: an .xls signature first, then a zip (taken as .xlsx), and text otherwise. Workbooks go
 * through ImportWorkbook, which picks a sheet with SheetIndex and guesses the address column from
 * the first rows; text goes through the import plan of the recipients module. Any failure leaves
 * as a StartError with a bilingual message.
 */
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

// At most kPreviewRows rows, the sample the column guess looks at; fewer when the sheet is
// shorter.
std::vector<recipients::TableRow> FirstRows(const std::vector<recipients::TableRow>& rows) {
  return {rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), recipients::kPreviewRows))};
}

// Which sheet a name or a number from 1 means; the first when none is given.
size_t SheetIndex(const std::vector<std::string>& names, const QString& sheet, const QString& shownPath) {
  if (sheet.isEmpty()) return 0;
  // An exact name is tried before a number, so with sheets named "Data" and "2", asking for "2"
  // picks the second sheet by name, while "1" picks the first by position.
  for (size_t i = 0; i < names.size(); ++i) {
    if (QString::fromStdString(names[i]) == sheet) return i;
  }
  bool isNumber = false;
  const int number = sheet.toInt(&isNumber);
  // A number outside 1 to the sheet count falls through to the error, which lists every sheet name
  // joined with "、".
  if (isNumber && number >= 1 && static_cast<size_t>(number) <= names.size()) return static_cast<size_t>(number - 1);
  QStringList known;
  for (const std::string& name : names) known << QString::fromStdString(name);
  throw StartError(QStringLiteral("工作簿 %1 中没有工作表“%2”，现有：%3 (no such sheet)")
                       .arg(shownPath, sheet, known.join(QStringLiteral("、"))));
}

// An .xlsx or .xls workbook: the sheet asked for.
template <class Workbook>
recipients::ImportSummary ImportWorkbook(const std::string& path, const QString& shownPath, const QString& sheet,
                                         recipients::TRecipientList& list) {
  // Opened again by path; the bytes read in LoadRecipientFile served only to tell the format.
  const Workbook book = Workbook::Open(path);
  const std::vector<recipients::TableRow> rows = book.ReadSheet(SheetIndex(book.SheetNames(), sheet, shownPath));
  std::vector<std::vector<std::string>> preview;
  for (const recipients::TableRow& row : FirstRows(rows)) preview.push_back(row.Fields());
  const recipients::ColumnGuess guess = recipients::GuessColumns(preview);
  if (guess.mapping.emailColumn < 0) throw StartError(NoEmailColumn(shownPath));
  return recipients::RunTableImport(rows, guess.mapping, list, path);
}

recipients::ImportSummary ImportText(std::string bytes, const std::string& path, const QString& shownPath,
                                     recipients::TRecipientList& list) {
  const recipients::TextImportPlan plan = recipients::PlanTextImport(std::move(bytes), path);
  // Only a text file read as a table needs an address column; a plain list of address lines passes
  // without one.
  if (plan.IsTable() && plan.guess.mapping.emailColumn < 0) throw StartError(NoEmailColumn(shownPath));
  return recipients::RunTextImport(plan, plan.guess.mapping, list);
}

}  // namespace

LoadedList LoadRecipientFile(const QString& path, const QString& sheet) {
  const std::string local = QFile::encodeName(path).toStdString();
  recipients::TRecipientList list;
  LoadedList loaded;
  try {
    std::string bytes = platform::ReadWholeFile(local);
    if (recipients::XlsWorkbook::LooksLikeXls(bytes)) {
      loaded.summary = ImportWorkbook<recipients::XlsWorkbook>(local, path, sheet, list);
    } else if (recipients::XlsxWorkbook::LooksLikeZip(bytes)) {
      loaded.summary = ImportWorkbook<recipients::XlsxWorkbook>(local, path, sheet, list);
    } else {
      loaded.summary = ImportText(std::move(bytes), local, path, list);
    }
  } catch (const StartError&) {
    // Rethrown as is, so a StartError from the import keeps its own message instead of being
    // wrapped in the generic one below.
    throw;
  } catch (const std::exception& error) {
    throw StartError(QStringLiteral("无法读取收件人列表 %1：%2 (cannot read the list)")
                         .arg(path, QString::fromUtf8(error.what())));
  }
  loaded.fieldNames = list.FieldNames();
  loaded.rows.reserve(static_cast<size_t>(list.Count()));
  // Each row's index is its position in the imported list, counted after refused addresses and
  // skipped duplicates.
  for (int i = 0; i < list.Count(); ++i) {
    recipients::TRecipientItem item = list.Row(i);
    loaded.rows.emplace_back(i, std::move(item.name), std::move(item.address), std::move(item.values));
  }
  if (loaded.rows.empty()) {
    throw StartError(QStringLiteral("收件人列表 %1 中没有可发送的地址 (no address to send to)").arg(path));
  }
  return loaded;
}

}  // namespace cli
