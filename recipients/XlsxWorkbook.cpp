/*
 * Reads an .xlsx package with libzip and Qt's XML stream reader. Open lists the sheets by pairing
 * each <sheet> in xl/workbook.xml with its target in the workbook relationships, then loads the
 * shared strings once. ReadSheet reopens the archive and streams one sheet part into TableRows.
 * Every part is inflated piecemeal through ZipPartDevice, which stops at size and ratio bounds.
 * PartReader::Check must run after each part is read, so that a bound hit, a read failure or
 * malformed XML becomes a FileError; both public calls turn std::bad_alloc into the out-of-memory
 * FileError.
 */
#include "recipients/XlsxWorkbook.h"

#include <zip.h>

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <map>

#include "recipients/AddressFiles.h"

namespace recipients {

namespace {

// zip_discard closes the archive without writing anything back, which suits an archive opened
// read-only.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

[[noreturn]] void NotAWorkbook(const std::string& path, const std::string& why) {
  throw FileError("文件“" + path + "”不是可以读取的 Excel 工作簿（.xlsx）：" + why);
}

// On failure libzip gives only an error code, which is turned into a message through a zip_error_t
// that is finalised before NotAWorkbook throws.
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

// Bounds on what one part of the package may inflate to: a small file
// that claims gigabytes is a zip bomb, not a list of addresses.
constexpr zip_uint64_t kMaxPartBytes = 256ull * 1024 * 1024;
// The ratio rule applies only past 8 MiB inflated. A part compressed to 100 KB may inflate to 10
// MB before it is refused, and no part may pass 256 MiB whatever its compressed size.
constexpr zip_uint64_t kRatioFreeBytes = 8ull * 1024 * 1024;
constexpr zip_uint64_t kMaxRatio = 100;

[[noreturn]] void OutOfMemory(const std::string& path) { throw platform::OutOfMemoryReading(path); }

[[noreturn]] void TooLarge(const std::string& path) {
  throw FileError("文件“" + path + "”解压后过大，可能已损坏或是恶意文件");
}

// One part of the package, inflated as the XML reader asks for it: never
// a buffer of the size the archive declares. Past a bound it reads no
// more and says so.
class ZipPartDevice : public QIODevice {
 public:
  // The device opens itself at once, owns `file` and closes it in the destructor.
  ZipPartDevice(zip_file_t* file, zip_uint64_t compressed) : file_(file), compressed_(compressed) {
    open(QIODevice::ReadOnly);
  }
  ~ZipPartDevice() override {
    close();
    zip_fclose(file_);
  }
  bool isSequential() const override { return true; }
  bool TooLarge() const { return tooLarge_; }
  bool Failed() const { return failed_; }

 protected:
  qint64 readData(char* data, qint64 size) override {
    // After a bound or failure is hit, every later read fails too, so the XML reader sees a
    // premature end and stops.
    if (tooLarge_ || failed_) return -1;
    const zip_int64_t got = zip_fread(file_, data, static_cast<zip_uint64_t>(size));
    if (got < 0) {
      failed_ = true;
      return -1;
    }
    inflated_ += static_cast<zip_uint64_t>(got);
    // The count includes the chunk just read, so a chunk that crosses a bound is never handed on.
    if (inflated_ > kMaxPartBytes || (inflated_ > kRatioFreeBytes && inflated_ > compressed_ * kMaxRatio)) {
      tooLarge_ = true;
      return -1;
    }
    return got;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  zip_file_t* file_;
  zip_uint64_t compressed_;
  zip_uint64_t inflated_ = 0;
  bool tooLarge_ = false;
  bool failed_ = false;
};

// A part of the package read by an XML reader; nothing when it is missing
// and not `required`.
class PartReader {
 public:
  // A missing optional part leaves device_ null: Present() is then false, Check() does nothing and
  // the reader has no device.
  PartReader(zip_t* archive, const std::string& path, const std::string& name, bool required) : path_(path) {
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat(archive, name.c_str(), 0, &info) != 0) {
      if (required) NotAWorkbook(path, "缺少 " + name);
      return;
    }
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    if (file == nullptr) NotAWorkbook(path, "无法读取 " + name);
    // An unknown compressed size is passed as 0, which makes the ratio bound refuse anything past
    // 8 MiB.
    const zip_uint64_t compressed = (info.valid & ZIP_STAT_COMP_SIZE) != 0 ? info.comp_size : 0;
    device_ = std::make_unique<ZipPartDevice>(file, compressed);
    // reader_ keeps only the raw pointer; since reader_ is declared after device_, the reader is
    // destroyed first.
    reader_.setDevice(device_.get());
    name_ = name;
  }

  QXmlStreamReader& Xml() { return reader_; }
  bool Present() const { return device_ != nullptr; }

  // After the reading: a part too large or unreadable, or XML that is not
  // well formed, refuses the file.
  void Check() {
    if (device_ == nullptr) return;
    if (device_->TooLarge()) TooLarge(path_);
    if (device_->Failed()) NotAWorkbook(path_, "无法读取 " + name_);
    if (reader_.hasError()) NotAWorkbook(path_, name_ + " 格式不对（" + reader_.errorString().toStdString() + "）");
  }

 private:
  std::string path_;
  std::string name_;
  std::unique_ptr<ZipPartDevice> device_;
  QXmlStreamReader reader_;
};

std::string Utf8(QStringView text) { return text.toString().toStdString(); }

// "xl/worksheets/sheet1.xml" from a relationship target.
std::string PartName(const QString& target) {
  // A target starting with '/' is taken from the package root, and any other target is relative to
  // xl/, so "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml".
  if (target.startsWith(QLatin1Char('/'))) return Utf8(target.mid(1));
  return "xl/" + Utf8(target);
}

std::map<QString, QString> Relationships(PartReader& part) {
  std::map<QString, QString> targets;
  QXmlStreamReader& reader = part.Xml();
  while (!reader.atEnd()) {
    reader.readNext();
    // A later Relationship with the same Id overwrites the earlier target.
    if (reader.isStartElement() && reader.name() == QLatin1String("Relationship")) {
      targets[reader.attributes().value(QLatin1String("Id")).toString()] =
          reader.attributes().value(QLatin1String("Target")).toString();
    }
  }
  part.Check();
  return targets;
}

// The text of an <si> or <is> element: its <t> runs, rich text included,
// phonetic runs left out.
std::string StringItem(QXmlStreamReader& reader) {
  QString text;
  // The element's own name is kept so the loop stops at this item's end tag, and readElementText
  // consumes each <t>'s end tag itself.
  const QString end = reader.name().toString();
  int phonetic = 0;
  while (!reader.atEnd()) {
    reader.readNext();
    // phonetic counts the open <rPh> elements, so <t> runs inside them are skipped.
    if (reader.isStartElement() && reader.name() == QLatin1String("rPh")) ++phonetic;
    if (reader.isEndElement() && reader.name() == QLatin1String("rPh")) --phonetic;
    if (reader.isStartElement() && reader.name() == QLatin1String("t") && phonetic == 0) {
      text += reader.readElementText();
    }
    if (reader.isEndElement() && reader.name() == end) break;
  }
  return text.toStdString();
}

std::vector<std::string> SharedStrings(PartReader& part) {
  std::vector<std::string> strings;
  if (!part.Present()) return strings;
  QXmlStreamReader& reader = part.Xml();
  while (!reader.atEnd()) {
    reader.readNext();
    // Strings are kept in the order of their <si> elements, which is the index a cell of type s
    // refers to.
    if (reader.isStartElement() && reader.name() == QLatin1String("si")) strings.push_back(StringItem(reader));
  }
  part.Check();
  return strings;
}

constexpr int kMaxColumns = 16384;

// Column of a cell reference ("C12" is 2), or -1 when it has no letters.
// Letters beyond the last column (XFD) give kMaxColumns: the cell is left
// out, and a long run of letters cannot overflow.
int ColumnOf(QStringView reference) {
  int column = 0;
  qsizetype i = 0;
  for (; i < reference.size(); ++i) {
    const char16_t letter = reference[i].unicode();
    int value = 0;
    if (letter >= u'A' && letter <= u'Z') {
      value = letter - u'A' + 1;
    } else if (letter >= u'a' && letter <= u'z') {
      value = letter - u'a' + 1;
    } else {
      break;
    }
    // Clamping keeps the value bounded. "XFD" gives 16384 and returns 16383, the last column,
    // while "XFE" or any longer run clamps to 16385 and returns kMaxColumns.
    column = std::min(column * 26 + value, kMaxColumns + 1);
  }
  return i == 0 ? -1 : column - 1;
}

}  // namespace

// Only the local file header signature is checked, so any zip archive passes.
bool XlsxWorkbook::LooksLikeZip(std::string_view bytes) { return bytes.substr(0, 4) == std::string_view("PK\3\4", 4); }

XlsxWorkbook XlsxWorkbook::Open(const std::string& path) {
  try {
    return OpenParts(path);
  } catch (const std::bad_alloc&) {
    OutOfMemory(path);
  }
}

std::vector<TableRow> XlsxWorkbook::ReadSheet(size_t sheet) const {
  try {
    return ReadSheetRows(sheet);
  } catch (const std::bad_alloc&) {
    OutOfMemory(path_);
  }
}

XlsxWorkbook XlsxWorkbook::OpenParts(const std::string& path) {
  XlsxWorkbook book;
  book.path_ = path;
  Zip archive = OpenZip(path);
  // The relationships are read to the end and checked before workbook.xml is opened, because each
  // sheet needs its target.
  PartReader relationships(archive.get(), path, "xl/_rels/workbook.xml.rels", true);
  const std::map<QString, QString> targets = Relationships(relationships);
  PartReader workbook(archive.get(), path, "xl/workbook.xml", true);
  QXmlStreamReader& reader = workbook.Xml();
  while (!reader.atEnd()) {
    reader.readNext();
    if (!reader.isStartElement() || reader.name() != QLatin1String("sheet")) continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    QString id;
    for (const QXmlStreamAttribute& attribute : attributes) {
      // Attributes are matched by local name, so the namespace prefix on id does not matter.
      if (attribute.name() == QLatin1String("id")) id = attribute.value().toString();
    }
    const auto target = targets.find(id);
    // A sheet whose id has no relationship is skipped entirely, so sheetNames_ and sheetParts_
    // stay the same length and in step.
    if (target == targets.end()) continue;
    book.sheetNames_.push_back(Utf8(attributes.value(QLatin1String("name"))));
    book.sheetParts_.push_back(PartName(target->second));
  }
  workbook.Check();
  if (book.sheetParts_.empty()) NotAWorkbook(path, "没有工作表");
  // Shared strings are optional, and without that part every type-s cell reads empty.
  PartReader shared(archive.get(), path, "xl/sharedStrings.xml", false);
  book.sharedStrings_ = SharedStrings(shared);
  return book;
}

std::vector<TableRow> XlsxWorkbook::ReadSheetRows(size_t sheet) const {
  // Each call opens the archive anew, so the book holds no open file between calls; sheetParts_.at
  // throws std::out_of_range for an index past the sheets.
  Zip archive = OpenZip(path_);
  PartReader part(archive.get(), path_, sheetParts_.at(sheet), true);
  QXmlStreamReader& reader = part.Xml();
  std::vector<TableRow> rows;
  // row points into rows, and emplace_back may reallocate, so row is reset after every new row.
  TableRow* row = nullptr;
  int nextColumn = 0;
  while (!reader.atEnd()) {
    reader.readNext();
    if (!reader.isStartElement()) continue;
    if (reader.name() == QLatin1String("row")) {
      rows.emplace_back();
      row = &rows.back();
      row->line = reader.attributes().value(QLatin1String("r")).toULongLong();
      // A row without an r attribute, or with r of 0, is numbered one after the row before, or 1
      // when it is first.
      if (row->line == 0) row->line = rows.size() > 1 ? rows[rows.size() - 2].line + 1 : 1;
      nextColumn = 0;
      continue;
    }
    if (reader.name() != QLatin1String("c") || row == nullptr) continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    int column = ColumnOf(attributes.value(QLatin1String("r")));
    // A cell without letters in its reference takes the column after the previous cell, and that
    // count restarts at each row.
    if (column < 0) column = nextColumn;
    nextColumn = column + 1;
    // nextColumn is advanced before this test, so a cell past the last column still moves the
    // count on.
    if (column >= kMaxColumns) continue;
    const QStringView type = attributes.value(QLatin1String("t"));
    std::string value;
    // The inner loop reads up to the cell's own end tag; a cell with neither <v> nor <is> passes
    // an empty value to Set.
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
          // An index past the shared strings leaves the value empty.
          if (index < sharedStrings_.size()) value = sharedStrings_[index];
        } else if (type == QLatin1String("b")) {
          // Booleans read TRUE or FALSE, and every other type keeps the text of <v> as written.
          value = text == QLatin1String("1") ? "TRUE" : "FALSE";
        } else {
          value = text.toStdString();
        }
      }
    }
    row->Set(static_cast<size_t>(column), std::move(value));
  }
  // Check runs only after the whole part is read, so rows gathered before a bound was hit are
  // dropped when the FileError is thrown.
  part.Check();
  return rows;
}

}  // namespace recipients
