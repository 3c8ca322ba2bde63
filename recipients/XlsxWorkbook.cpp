#include "recipients/XlsxWorkbook.h"

#include <zip.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <map>

#include "recipients/AddressFiles.h"

namespace recipients {

namespace {

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

[[noreturn]] void NotAWorkbook(const std::string& path, const std::string& why) {
  throw FileError("文件“" + path + "”不是可以读取的 Excel 工作簿（.xlsx）：" + why);
}

Zip OpenZip(const std::string& path) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip_error_t details;
    zip_error_init_with_code(&details, error);
    const std::string why = zip_error_strerror(&details);
    zip_error_fini(&details);
    NotAWorkbook(path, why);
  }
  return Zip(archive);
}

// A part of the package; empty when it is missing and `required` is false.
QByteArray ReadPart(zip_t* archive, const std::string& path, const std::string& name, bool required) {
  zip_stat_t info;
  if (zip_stat(archive, name.c_str(), 0, &info) != 0 || (info.valid & ZIP_STAT_SIZE) == 0) {
    if (required) NotAWorkbook(path, "缺少 " + name);
    return {};
  }
  zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
  if (file == nullptr) NotAWorkbook(path, "无法读取 " + name);
  QByteArray bytes(static_cast<qsizetype>(info.size), Qt::Uninitialized);
  const zip_int64_t got = zip_fread(file, bytes.data(), info.size);
  zip_fclose(file);
  if (got < 0 || static_cast<zip_uint64_t>(got) != info.size) NotAWorkbook(path, "无法读取 " + name);
  return bytes;
}

std::string Utf8(QStringView text) { return text.toString().toStdString(); }

// "xl/worksheets/sheet1.xml" from a relationship target.
std::string PartName(const QString& target) {
  if (target.startsWith(QLatin1Char('/'))) return Utf8(target.mid(1));
  return "xl/" + Utf8(target);
}

std::map<QString, QString> Relationships(const QByteArray& xml) {
  std::map<QString, QString> targets;
  QXmlStreamReader reader(xml);
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement() && reader.name() == QLatin1String("Relationship")) {
      targets[reader.attributes().value(QLatin1String("Id")).toString()] =
          reader.attributes().value(QLatin1String("Target")).toString();
    }
  }
  return targets;
}

// The text of an <si> or <is> element: its <t> runs, rich text included,
// phonetic runs left out.
std::string StringItem(QXmlStreamReader& reader) {
  QString text;
  const QString end = reader.name().toString();
  int phonetic = 0;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement() && reader.name() == QLatin1String("rPh")) ++phonetic;
    if (reader.isEndElement() && reader.name() == QLatin1String("rPh")) --phonetic;
    if (reader.isStartElement() && reader.name() == QLatin1String("t") && phonetic == 0) {
      text += reader.readElementText();
    }
    if (reader.isEndElement() && reader.name() == end) break;
  }
  return text.toStdString();
}

std::vector<std::string> SharedStrings(const QByteArray& xml) {
  std::vector<std::string> strings;
  QXmlStreamReader reader(xml);
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement() && reader.name() == QLatin1String("si")) strings.push_back(StringItem(reader));
  }
  return strings;
}

// Column of a cell reference ("C12" is 2), or -1.
int ColumnOf(QStringView reference) {
  int column = 0;
  qsizetype i = 0;
  for (; i < reference.size() && reference[i].isLetter(); ++i) {
    column = column * 26 + (reference[i].toUpper().unicode() - 'A' + 1);
  }
  return i == 0 ? -1 : column - 1;
}

constexpr int kMaxColumns = 16384;

}  // namespace

bool XlsxWorkbook::LooksLikeZip(std::string_view bytes) { return bytes.substr(0, 4) == std::string_view("PK\3\4", 4); }

XlsxWorkbook XlsxWorkbook::Open(const std::string& path) {
  XlsxWorkbook book;
  book.path_ = path;
  Zip archive = OpenZip(path);
  const std::map<QString, QString> targets =
      Relationships(ReadPart(archive.get(), path, "xl/_rels/workbook.xml.rels", true));
  QXmlStreamReader reader(ReadPart(archive.get(), path, "xl/workbook.xml", true));
  while (!reader.atEnd()) {
    reader.readNext();
    if (!reader.isStartElement() || reader.name() != QLatin1String("sheet")) continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    QString id;
    for (const QXmlStreamAttribute& attribute : attributes) {
      if (attribute.name() == QLatin1String("id")) id = attribute.value().toString();
    }
    const auto target = targets.find(id);
    if (target == targets.end()) continue;
    book.sheetNames_.push_back(Utf8(attributes.value(QLatin1String("name"))));
    book.sheetParts_.push_back(PartName(target->second));
  }
  if (reader.hasError()) NotAWorkbook(path, reader.errorString().toStdString());
  if (book.sheetParts_.empty()) NotAWorkbook(path, "没有工作表");
  book.sharedStrings_ = SharedStrings(ReadPart(archive.get(), path, "xl/sharedStrings.xml", false));
  return book;
}

std::vector<TableRow> XlsxWorkbook::ReadSheet(size_t sheet) const {
  Zip archive = OpenZip(path_);
  QXmlStreamReader reader(ReadPart(archive.get(), path_, sheetParts_.at(sheet), true));
  std::vector<TableRow> rows;
  TableRow* row = nullptr;
  int nextColumn = 0;
  while (!reader.atEnd()) {
    reader.readNext();
    if (!reader.isStartElement()) continue;
    if (reader.name() == QLatin1String("row")) {
      rows.emplace_back();
      row = &rows.back();
      row->line = reader.attributes().value(QLatin1String("r")).toULongLong();
      if (row->line == 0) row->line = rows.size() > 1 ? rows[rows.size() - 2].line + 1 : 1;
      nextColumn = 0;
      continue;
    }
    if (reader.name() != QLatin1String("c") || row == nullptr) continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    int column = ColumnOf(attributes.value(QLatin1String("r")));
    if (column < 0) column = nextColumn;
    nextColumn = column + 1;
    if (column >= kMaxColumns) continue;
    const QStringView type = attributes.value(QLatin1String("t"));
    std::string value;
    while (!reader.atEnd()) {
      reader.readNext();
      if (reader.isEndElement() && reader.name() == QLatin1String("c")) break;
      if (!reader.isStartElement()) continue;
      if (reader.name() == QLatin1String("is")) {
        value = StringItem(reader);
      } else if (reader.name() == QLatin1String("v")) {
        const QString text = reader.readElementText();
        if (type == QLatin1String("s")) {
          const size_t index = text.toULongLong();
          if (index < sharedStrings_.size()) value = sharedStrings_[index];
        } else if (type == QLatin1String("b")) {
          value = text == QLatin1String("1") ? "TRUE" : "FALSE";
        } else {
          value = text.toStdString();
        }
      }
    }
    if (row->fields.size() <= static_cast<size_t>(column)) row->fields.resize(static_cast<size_t>(column) + 1);
    row->fields[static_cast<size_t>(column)] = std::move(value);
  }
  if (reader.hasError()) NotAWorkbook(path_, reader.errorString().toStdString());
  return rows;
}

}  // namespace recipients
