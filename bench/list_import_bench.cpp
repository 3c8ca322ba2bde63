// Imports a million-line address file into the recipient list shown in its
// view (every address checked, duplicates looked for), checks all, inverts
// and saves the list; the peer reads the same file and splits it into lines
// with a plain loop. Prints the peak memory per row (measured in a process
// of its own), a table's list against its bar (100 bytes a row besides its
// texts) and, last, the ratio: the median of interleaved rounds.
#include <QApplication>
#include <algorithm>
#include <QByteArray>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/FileReplacement.h"
#include "recipients/AddressFiles.h"
#include "recipients/FileImport.h"
#include "recipients/RecipientList.h"
#include "app/recipients/RecipientListView.h"
#include "platform/System.h"

namespace {

using Clock = std::chrono::steady_clock;

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return 0;
}

void MakeFile(const std::string& path, long lines) {
  std::ofstream out(path, std::ios::binary);
  for (long i = 0; i < lines; ++i) {
    if (i % 10 == 9) {
      out << "a line without an address\r\n";
    } else {
      out << "user" << i << "@example" << (i % 97) << ".com\r\n";
    }
  }
}

// The peer: the file in one string, then its lines.
size_t PlainSplit(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      size_t end = i;
      if (end > start && bytes[end - 1] == '\r') --end;
      lines.emplace_back(bytes, start, end - start);
      start = i + 1;
    }
  }
  if (start < bytes.size()) lines.emplace_back(bytes, start, std::string::npos);
  return lines.size();
}

// A table of `rows` rows: name, address and three other columns of ten
// bytes each, under a header.
void MakeTable(const std::string& path, long rows) {
  std::ofstream out(path, std::ios::binary);
  out << "name,email,company,city,code\r\n";
  char line[160];
  for (long i = 0; i < rows; ++i) {
    const int size = std::snprintf(line, sizeof line, "user%07ld,user%07ld@example%02ld.com,co%08ld,ci%08ld,cd%08ld\r\n",
                                   i, i, i % 97, i, i % 5000, i % 100000);
    out.write(line, size);
  }
}

// The list of a table held in the view: its memory per row beyond the
// texts it keeps, while importing (the file's text is held too) and after.
int TableMemory(const std::string& in) {
  QApplication::processEvents();
  const long before = StatusKb("VmRSS");
  recipients::TRecipientList list;
  recipients::TRecipientListView view;
  recipients::ConfigureRecipientListView(&view, &list);
  view.resize(300, 400);
  view.show();
  recipients::ImportAddressText(list, platform::ReadWholeFile(in));
  QApplication::processEvents();
  const long peak = StatusKb("VmHWM");
  const long held = StatusKb("VmRSS");
  const auto rows = static_cast<double>(list.Count());
  size_t textBytes = 0;
  size_t valueBytes = 0;
  for (int i = 0; i < list.Count(); ++i) {
    textBytes += list.Name(i).size() + list.Address(i).size();
    for (const std::string& value : list.Values(i)) valueBytes += value.size();
  }
  textBytes += valueBytes;
  std::printf("rows %d with %zu other columns (%.1f bytes of their text per row)\n", list.Count(),
              list.FieldNames().size(), static_cast<double>(valueBytes) / rows);
  std::printf("the row's own text: %.1f bytes per row\n", static_cast<double>(textBytes) / rows);
  std::printf("list with other columns, held: %.1f bytes per row beyond its text\n",
              (held - before) * 1024.0 / rows - static_cast<double>(textBytes) / rows);
  std::printf("list with other columns, peak while importing: %.1f bytes per row beyond its text\n",
              (peak - before) * 1024.0 / rows - static_cast<double>(textBytes) / rows);
  // The list's bar: a row with three other columns costs at most 100 bytes
  // besides the bytes of its texts.
  const double perRow = (held - before) * 1024.0 / rows;
  const double bar = 100.0 + static_cast<double>(textBytes) / rows;
  std::printf("bytes_per_row_3cols %.1f (bar: 100 + text bytes = %.1f, %s)\n", perRow, bar,
              perRow <= bar ? "within" : "over");
  return 0;
}

// Ours: what the user's commands do, with the list on screen.
size_t ImportCheckInvertSave(const std::string& in, const std::string& out) {
  recipients::TRecipientList list;
  recipients::TRecipientListView view;
  recipients::ConfigureRecipientListView(&view, &list);
  view.resize(300, 400);
  view.show();
  recipients::ImportAddressText(list, platform::ReadWholeFile(in));
  QApplication::processEvents();
  list.CheckAll();
  list.InvertChecks();
  QApplication::processEvents();
  recipients::WriteListFile(out, list);
  return static_cast<size_t>(list.Count());
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

int Memory(const std::string& in, const std::string& out) {
  QApplication::processEvents();
  const long before = StatusKb("VmRSS");
  const size_t rows = ImportCheckInvertSave(in, out);
  const long peak = StatusKb("VmHWM");
  std::printf("rows %zu\n", rows);
  std::printf("peak memory per row: %.1f bytes\n", (peak - before) * 1024.0 / static_cast<double>(rows));
  return 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each round holds four of each side, alternating, so that a round lasts
// about a second and a moment's noise on this shared machine averages out.
// The peer gets faster over its first few runs (the allocator keeps the
// memory it freed), so longer rounds judge us against a warm peer.
int Time(const std::string& in, const std::string& out) {
  constexpr int kRounds = 5;
  constexpr int kRepeats = 4;
  std::vector<double> peer;
  std::vector<double> ours;
  size_t lines = 0;
  size_t rows = 0;
  for (int round = 0; round < kRounds; ++round) {
    double peerSeconds = 0;
    double ourSeconds = 0;
    for (int i = 0; i < kRepeats; ++i) {
      auto start = Clock::now();
      lines = PlainSplit(in);
      peerSeconds += Seconds(start);
      start = Clock::now();
      rows = ImportCheckInvertSave(in, out);
      ourSeconds += Seconds(start);
    }
    peer.push_back(peerSeconds / kRepeats);
    ours.push_back(ourSeconds / kRepeats);
  }
  std::printf("lines %zu, rows %zu\n", lines, rows);
  std::printf("plain read and split: %.3f s (median of %d rounds of %d)\n", Median(peer), kRounds, kRepeats);
  std::printf("import, check all, invert, save: %.3f s (median of %d rounds of %d)\n", Median(ours), kRounds,
              kRepeats);
  std::printf("ratio list_import %.3f\n", Median(peer) / Median(ours));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s make FILE [LINES] | make-table FILE [ROWS] | memory FILE OUT | table-memory FILE | "
                 "time FILE OUT\n",
                 argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "make") {
    MakeFile(argv[2], argc > 3 ? std::stol(argv[3]) : 1000000);
    return 0;
  }
  if (mode == "make-table") {
    MakeTable(argv[2], argc > 3 ? std::stol(argv[3]) : 1000000);
    return 0;
  }
  if (argc < 4 && mode != "table-memory") return 2;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  QApplication app(argc, argv);
  platform::System::InitFromEnvironment();
  if (mode == "memory") return Memory(argv[2], argv[3]);
  if (mode == "table-memory") return TableMemory(argv[2]);
  if (mode == "time") return Time(argv[2], argv[3]);
  return 2;
}
