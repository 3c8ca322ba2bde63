#include "recipients/XlsWorkbook.h"

#include <freexl.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <new>

#include "platform/ChildProcess.h"
#include "platform/FileReplacement.h"
#include "recipients/AddressFiles.h"
#include "recipients/XlsFrames.h"

namespace recipients {

namespace {

[[noreturn]] void NotAWorkbook(const std::string& path, const std::string& why) {
  throw FileError("文件“" + path + "”不是可以读取的 Excel 工作簿（.xls）：" + why +
                  "。可在 Excel 或 WPS 中另存为 .xlsx 或 CSV 后再导入");
}

std::string Why(int error) {
  switch (error) {
    case FREEXL_FILE_NOT_FOUND:
      return "文件不存在或无法打开";
    case FREEXL_INSUFFICIENT_MEMORY:
      return "内存不足";
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
      return "读取文件时出错";
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
      return "文件中的文字编码无法识别";
    default:
      return "文件已损坏或格式不对（错误 " + std::to_string(error) + "）";
  }
}

template <class Number>
std::string Text(Number number) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  return std::string(digits, result.ptr);
}

// Whole numbers as digits, as the sheet shows them: a phone number
// 13800000000 must not read 1.38e+10.
std::string NumberText(double number) {
  if (std::trunc(number) == number && std::fabs(number) < 1e15) return Text(static_cast<long long>(number));
  return Text(number);
}

std::string CellText(const FreeXL_CellValue& cell) {
  switch (cell.type) {
    case FREEXL_CELL_INT:
      return Text(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
      return NumberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      return cell.value.text_value != nullptr ? cell.value.text_value : "";
    default:
      return {};
  }
}

[[noreturn]] void Protected(const std::string& path) {
  throw FileError("文件“" + path + "”：工作簿有密码保护，请先取消密码");
}

// Whether an OLE compound file holds an "EncryptedPackage" stream: what
// Excel makes of an .xlsx with a password to open. Directory entries are
// 128 bytes each and sectors begin at multiples of 512, so the entry's
// name is looked for only where an entry can start.
bool HoldsEncryptedPackage(const std::string& path) {
  static const std::string kName = [] {
    std::string name;
    for (const char c : std::string_view("EncryptedPackage")) name += {c, '\0'};
    return name + std::string(2, '\0');
  }();
  constexpr size_t kEntry = 128;
  constexpr size_t kNameLengthAt = 64;
  std::ifstream file(path, std::ios::binary);
  std::string block(64 * 1024, '\0');
  // The directory of a small file is near its start or its end; a bounded
  // look keeps a large damaged file cheap.
  constexpr int kMaxBlocks = 1024;
  for (int n = 0; n < kMaxBlocks && file; ++n) {
    file.read(block.data(), static_cast<std::streamsize>(block.size()));
    const size_t got = static_cast<size_t>(file.gcount());
    for (size_t at = 0; at + kEntry <= got; at += kEntry) {
      if (block.compare(at, kName.size(), kName) != 0) continue;
      const auto length = static_cast<unsigned>(static_cast<unsigned char>(block[at + kNameLengthAt])) |
                          static_cast<unsigned>(static_cast<unsigned char>(block[at + kNameLengthAt + 1])) << 8;
      if (length == kName.size()) return true;
    }
  }
  return false;
}

// The library's handle, closed however the reading in the child ends.
struct Handle {
  const void* handle = nullptr;
  ~Handle() {
    if (handle != nullptr) freexl_close(handle);
  }
};

// The child's side: opens the file and leaves it to `body` to fill the
// frames; a refusal and a want of memory become frames too.
class ChildReading {
 public:
  explicit ChildReading(int fd) : fd_(fd) {}

  template <class Body>
  int Run(const std::string& path, Body body) {
    try {
      Handle book;
      const int opened = freexl_open(path.c_str(), &book.handle);
      if (opened != FREEXL_OK) {
        if (HoldsEncryptedPackage(path)) Protected(path);
        NotAWorkbook(path, Why(opened));
      }
      body(book.handle, *this);
    } catch (const FileError& error) {
      frames_.clear();
      xls::AppendRefusal(frames_, error.what());
    } catch (const std::bad_alloc&) {
      frames_.clear();
      frames_.shrink_to_fit();
      xls::AppendRefusal(frames_, platform::OutOfMemoryReading(path).what());
    }
    xls::AppendDone(frames_);
    return Flush() ? 0 : 1;
  }

  std::string& Frames() { return frames_; }
  // Sends what is gathered once it is large, so that a large sheet never
  // stands whole in the child.
  void FlushSometimes() {
    if (frames_.size() >= 256 * 1024 && !Flush()) _exit(1);
  }

 private:
  bool Flush() {
    const bool sent = platform::WriteAllBytes(fd_, frames_);
    frames_.clear();
    return sent;
  }

  int fd_;
  std::string frames_;
};

// The parent's side: runs the reading in a child and takes its frames.
xls::Reading ReadInChild(const std::string& path, const std::function<void(const void*, ChildReading&)>& body) {
  const auto damaged = [&path] { return FileError("无法读取“" + path + "”：文件已损坏"); };
  try {
    const platform::ChildResult child = platform::RunInChild([&](int fd) { return ChildReading(fd).Run(path, body); });
    if (child.end == platform::ChildResult::End::notStarted) {
      throw FileError("无法读取“" + path + "”：系统无法启动读取文件的进程");
    }
    if (!child.Succeeded()) throw damaged();
    xls::Reading reading = xls::ReadFrames(child.output);
    if (!reading.refusal.empty()) throw FileError(reading.refusal);
    return reading;
  } catch (const xls::FrameError&) {
    throw damaged();
  } catch (const std::bad_alloc&) {
    throw platform::OutOfMemoryReading(path);
  }
}

}  // namespace

bool XlsWorkbook::LooksLikeXls(std::string_view bytes) {
  return bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

XlsWorkbook XlsWorkbook::Open(const std::string& path) {
  XlsWorkbook book;
  book.path_ = path;
  xls::Reading reading = ReadInChild(path, [&path](const void* handle, ChildReading& out) {
    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED) {
      Protected(path);
    }
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
      NotAWorkbook(path, "没有工作表");
    }
    for (unsigned int i = 0; i < sheets; ++i) {
      const char* name = nullptr;
      const int got = freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name);
      if (got != FREEXL_OK) NotAWorkbook(path, Why(got));
      xls::AppendName(out.Frames(), name != nullptr ? name : "");
    }
  });
  if (reading.names.empty()) NotAWorkbook(path, "没有工作表");
  book.sheetNames_ = std::move(reading.names);
  return book;
}

std::vector<TableRow> XlsWorkbook::ReadSheet(size_t sheet) const {
  if (sheet >= sheetNames_.size()) NotAWorkbook(path_, "没有第 " + Text(sheet + 1) + " 个工作表");
  const std::string& path = path_;
  xls::Reading reading = ReadInChild(path, [&path, sheet](const void* handle, ChildReading& out) {
    if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet)) != FREEXL_OK) {
      NotAWorkbook(path, "没有第 " + Text(sheet + 1) + " 个工作表");
    }
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    const int measured = freexl_worksheet_dimensions(handle, &rowCount, &columnCount);
    if (measured != FREEXL_OK) NotAWorkbook(path, Why(measured));
    for (unsigned int r = 0; r < rowCount; ++r) {
      TableRow row;
      row.line = r + 1;
      for (unsigned short c = 0; c < columnCount; ++c) {
        FreeXL_CellValue cell;
        const int read = freexl_get_cell_value(handle, r, c, &cell);
        if (read != FREEXL_OK) NotAWorkbook(path, Why(read));
        std::string text = CellText(cell);
        if (text.empty()) continue;
        row.cells.push_back({c, std::move(text)});
      }
      if (row.cells.empty()) continue;
      xls::AppendRow(out.Frames(), row);
      out.FlushSometimes();
    }
  });
  return std::move(reading.rows);
}

}  // namespace recipients
