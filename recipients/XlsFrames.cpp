/*
 * Writes and reads the frames that the child sends through its pipe. Each Append call adds one
 * frame to a growing string. ReadFrames walks a whole received buffer with a Cursor, which throws
 * FrameError whenever a length runs past the bytes left. A row frame holds nested numbers, which
 * ReadRow parses from the payload. A Reading is returned only when an empty 'D' frame ends the
 * buffer exactly.
 */
#include "recipients/XlsFrames.h"

namespace recipients::xls {

namespace {

// The least significant byte goes first: 0x01020304 appends 04 03 02 01. Cursor::Number undoes
// this by folding from the last byte down.
void AppendNumber(std::string& out, std::uint32_t number) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((number >> (8 * i)) & 0xFF);
}

void AppendFrame(std::string& out, char kind, std::string_view payload) {
  out += kind;
  AppendNumber(out, static_cast<std::uint32_t>(payload.size()));
  out += payload;
}

class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  bool AtEnd() const { return bytes_.empty(); }
  std::uint32_t Number() {
    const std::string_view raw = Take(4);
    std::uint32_t number = 0;
    for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(raw[i]);
    return number;
  }
  std::string_view Take(std::size_t size) {
    // Every read goes through here, so a truncated stream becomes FrameError and never a read past
    // the end.
    if (size > bytes_.size()) throw FrameError{};
    const std::string_view taken = bytes_.substr(0, size);
    bytes_.remove_prefix(size);
    return taken;
  }

 private:
  std::string_view bytes_;
};

TableRow ReadRow(std::string_view payload) {
  Cursor cursor(payload);
  TableRow row;
  row.line = cursor.Number();
  while (!cursor.AtEnd()) {
    const std::uint32_t column = cursor.Number();
    // Columns must be below kMaxColumns and strictly rising, so a duplicate or out-of-order cell
    // refuses the whole stream.
    if (column >= kMaxColumns || (!row.cells.empty() && row.cells.back().column >= column)) throw FrameError{};
    const std::string_view text = cursor.Take(cursor.Number());
    row.cells.push_back({column, std::string(text)});
  }
  return row;
}

}  // namespace

void AppendName(std::string& out, std::string_view name) { AppendFrame(out, 'N', name); }

void AppendRow(std::string& out, const TableRow& row) {
  std::string payload;
  AppendNumber(payload, static_cast<std::uint32_t>(row.line));
  for (const TableCell& cell : row.cells) {
    AppendNumber(payload, static_cast<std::uint32_t>(cell.column));
    AppendNumber(payload, static_cast<std::uint32_t>(cell.text.size()));
    payload += cell.text;
  }
  AppendFrame(out, 'R', payload);
}

void AppendRefusal(std::string& out, std::string_view sentence) { AppendFrame(out, 'E', sentence); }

void AppendDone(std::string& out) { AppendFrame(out, 'D', {}); }

Reading ReadFrames(std::string_view bytes) {
  Cursor cursor(bytes);
  Reading reading;
  for (;;) {
    // Running out of bytes before a 'D' frame means the child stopped early.
    if (cursor.AtEnd()) throw FrameError{};
    const char kind = cursor.Take(1)[0];
    const std::string_view payload = cursor.Take(cursor.Number());
    switch (kind) {
      case 'N':
        reading.names.emplace_back(payload);
        break;
      case 'R':
        reading.rows.push_back(ReadRow(payload));
        break;
      case 'E':
        // A later 'E' frame replaces an earlier one.
        reading.refusal.assign(payload);
        break;
      case 'D':
        // 'D' must be empty and last, because trailing bytes are as damaged as missing ones.
        if (!payload.empty() || !cursor.AtEnd()) throw FrameError{};
        return reading;
      default:
        throw FrameError{};
    }
  }
}

}  // namespace recipients::xls
