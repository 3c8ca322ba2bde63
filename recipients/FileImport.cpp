#include "recipients/FileImport.h"

#include <algorithm>
#include <charconv>

#include "platform/AsciiText.h"
#include "platform/System.h"
#include "platform/TextDecoding.h"
#include "recipients/AddressFiles.h"
#include "recipients/DelimitedText.h"
#include "recipients/RecipientList.h"
#include "recipients/RowOffer.h"

namespace recipients {

namespace {

constexpr std::string_view kSeparator = "<|>";

std::string Decimal(size_t number) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  return std::string(digits, result.ptr);
}

// Rows an import can give at most: one per line, and each needs an "@".
size_t RowsAtMost(std::string_view text) {
  size_t lines = 1;
  size_t ats = 0;
  for (char c : text) {
    lines += c == '\n';
    ats += c == '@';
  }
  return std::min(lines, ats);
}

// The plain form: addresses named by their line's number (several on a
// line become several rows), or an address line of a saved list. A line
// with a NUL is refused, and the lines after it are read.
void OfferAddressLines(std::string_view text, RowOffer& offer) {
  size_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    const std::string_view line = text.substr(start, end - start);
    ++number;
    const size_t separator = line.find(kSeparator);
    const std::string_view trimmed = platform::ascii::Trim(line);
    // RowOffer refuses a line with a NUL; one without an address says so
    // here.
    if (separator != std::string_view::npos) {
      offer.Offer(number, line, line.substr(0, separator), line.substr(separator + kSeparator.size()));
    } else if (trimmed.find('@') != std::string_view::npos) {
      offer.Offer(number, line, Decimal(number), trimmed);
    } else if (!trimmed.empty()) {
      offer.Refuse(number, line,
                   line.find('\0') != std::string_view::npos ? "含有 NUL 字符" : "没有邮件地址（缺少“@”）");
    }
    if (end >= text.size()) break;
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

std::string_view Field(const std::vector<std::string>& fields, int column) {
  if (column < 0 || static_cast<size_t>(column) >= fields.size()) return {};
  return platform::ascii::Trim(fields[static_cast<size_t>(column)]);
}

void OfferFields(const std::vector<std::string>& fields, size_t line, std::string_view text, const ColumnMapping& mapping,
                 RowOffer& offer) {
  const std::string_view address = Field(fields, mapping.emailColumn);
  if (address.empty()) {
    offer.Refuse(line, text, "邮件地址为空");
    return;
  }
  offer.Offer(line, text, Field(fields, mapping.nameColumn), address);
}

std::string JoinedFields(const std::vector<std::string>& fields) {
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += ",";
    text += fields[i];
  }
  return text;
}

ImportSummary WithRepairedLines(ImportSummary summary, const TextImportPlan& plan) {
  summary.repairedLines = plan.repairedLines;
  return summary;
}

// Addresses separated by commas or semicolons (a paste from a mail program)
// look like a table whose every field is an address: they are address
// lines, each address a row. A table has a name column, or a header.
bool OnlyAddresses(const std::vector<std::vector<std::string>>& records) {
  for (const std::vector<std::string>& fields : records) {
    for (const std::string& field : fields) {
      if (!platform::ascii::Trim(field).empty() && field.find('@') == std::string::npos) return false;
    }
  }
  return true;
}

bool HoldsAddressLine(std::string_view text) { return text.find(kSeparator) != std::string_view::npos; }

}  // namespace

TextImportPlan PlanTextImport(std::string bytes) {
  TextImportPlan plan;
  const platform::CodePage& codePage = platform::System::AnsiCodePage();
  plan.encoding = platform::DetectEncoding(bytes, codePage);
  if (plan.encoding == "UTF-8" && platform::IsValidUtf8(bytes)) {
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    plan.text = std::move(bytes);
  } else {
    platform::DecodedText decoded = platform::DecodeText(bytes, codePage);
    std::string().swap(bytes);
    plan.text = std::move(decoded.utf8);
    plan.encoding = std::move(decoded.encoding);
    plan.repairedLines = decoded.repairedLines;
  }
  if (HoldsAddressLine(plan.text)) return plan;
  plan.delimiter = delimited::DetectDelimiter(plan.text);
  if (!plan.IsTable()) return plan;
  for (const delimited::Record& record : delimited::FirstRecords(plan.text, plan.delimiter, kPreviewRows)) {
    plan.preview.push_back(record.fields);
  }
  if (OnlyAddresses(plan.preview)) {
    plan.delimiter.clear();
    plan.preview.clear();
    return plan;
  }
  plan.guess = GuessColumns(plan.preview);
  return plan;
}

ImportSummary RunTextImport(const TextImportPlan& plan, const ColumnMapping& mapping, TRecipientList& list) {
  RowOffer offer(RowsAtMost(plan.text));
  if (!plan.IsTable()) {
    OfferAddressLines(plan.text, offer);
    return WithRepairedLines(offer.Finish(list), plan);
  }
  bool first = true;
  delimited::ForEachRecord(plan.text, plan.delimiter, [&](const delimited::Record& record) {
    if (first && mapping.headerRow) {
      first = false;
      return true;
    }
    first = false;
    OfferFields(record.fields, record.line, record.text, mapping, offer);
    return true;
  });
  return WithRepairedLines(offer.Finish(list), plan);
}

ImportSummary RunTableImport(const std::vector<TableRow>& rows, const ColumnMapping& mapping, TRecipientList& list) {
  RowOffer offer(rows.size());
  for (size_t i = mapping.headerRow ? 1 : 0; i < rows.size(); ++i) {
    bool blank = true;
    for (const std::string& field : rows[i].fields) blank = blank && platform::ascii::Trim(field).empty();
    if (blank) continue;
    OfferFields(rows[i].fields, rows[i].line, JoinedFields(rows[i].fields), mapping, offer);
  }
  return offer.Finish(list);
}

ImportSummary ImportAddressText(TRecipientList& list, std::string bytes) {
  const TextImportPlan plan = PlanTextImport(std::move(bytes));
  return RunTextImport(plan, plan.guess.mapping, list);
}

}  // namespace recipients
