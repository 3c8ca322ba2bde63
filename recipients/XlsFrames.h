#pragma once
// What the process that reads an .xls sends back through its pipe, and the
// parent's reading of it. Each frame is a kind byte, a 32-bit length (least
// significant byte first) and as many bytes:
//   'N' a sheet's name;
//   'R' a row: its number, then per cell its column, its text's length and
//       its text (numbers are 32-bit like the lengths);
//   'E' the file refused: the Chinese sentence that says why;
//   'D' done, nothing follows.
// The reader trusts nothing of it: a child that died halfway leaves a
// stream without its 'D', and the bytes of a child whose memory the
// library damaged may be anything.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recipients/FileImport.h"

namespace recipients::xls {

// Excel 97-2003 sheets have at most this many columns.
constexpr std::size_t kMaxColumns = 65536;

void AppendName(std::string& out, std::string_view name);
void AppendRow(std::string& out, const TableRow& row);
void AppendRefusal(std::string& out, std::string_view sentence);
void AppendDone(std::string& out);

struct Reading {
  std::vector<std::string> names;
  std::vector<TableRow> rows;
  std::string refusal;  // set: the file was refused, for this reason
};

// Throws FrameError when the frames are not whole or not well formed:
// the caller then says the file is damaged.
struct FrameError {};
Reading ReadFrames(std::string_view bytes);

}  // namespace recipients::xls
