// Imports a million-line UTF-8 CSV (a header, then name and e-mail with
// Chinese names) into the recipient list, as the file import does: the
// encoding and the delimiter recognised, the columns read from the header,
// every address checked, duplicates looked for, names converted to the code
// page. The peer is Python's csv module reading the same file into a list
// of pairs. Prints the median of interleaved rounds and, last, the ratio.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/System.h"
#include "platform/FileReplacement.h"
#include "recipients/AddressFiles.h"
#include "recipients/FileImport.h"
#include "recipients/RecipientList.h"

namespace {

using Clock = std::chrono::steady_clock;

void MakeFile(const std::string& path, long lines) {
  static const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄"};
  static const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "小明", "建国", "丽"};
  std::ofstream out(path, std::ios::binary);
  out << "姓名,邮箱\r\n";
  for (long i = 0; i < lines - 1; ++i) {
    out << kSurnames[i % 8] << kGiven[(i / 8) % 8] << i << ",user" << i << "@example" << (i % 97) << ".com\r\n";
  }
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The peer's own measure, without the interpreter's start.
double PythonSeconds(const std::string& script, const std::string& file, long& pairs) {
  const std::string command = "/usr/bin/python3 '" + script + "' '" + file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  double seconds = 0;
  if (pipe == nullptr || std::fscanf(pipe, "%lf %ld", &seconds, &pairs) != 2) {
    std::fprintf(stderr, "the Python peer failed\n");
    std::exit(1);
  }
  pclose(pipe);
  return seconds;
}

size_t Import(const std::string& file) {
  recipients::TRecipientList list;
  recipients::ImportAddressText(list, platform::ReadWholeFile(file));
  return static_cast<size_t>(list.Count());
}

int Time(const std::string& file, const std::string& script) {
  constexpr int kRounds = 5;
  std::vector<double> peer;
  std::vector<double> ours;
  for (int round = 0; round < kRounds; ++round) {
    long pairs = 0;
    peer.push_back(PythonSeconds(script, file, pairs));
    const auto start = Clock::now();
    const size_t rows = Import(file);
    ours.push_back(Seconds(start));
    if (round == 0) std::printf("pairs %ld, rows %zu\n", pairs, rows);
  }
  std::printf("Python csv into pairs: %.3f s (median of %d)\n", Median(peer), kRounds);
  std::printf("CSV import into the list: %.3f s (median of %d)\n", Median(ours), kRounds);
  std::printf("ratio csv_import %.3f\n", Median(peer) / Median(ours));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s make FILE [LINES] | time FILE PEER_SCRIPT\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "make") {
    MakeFile(argv[2], argc > 3 ? std::stol(argv[3]) : 1000000);
    return 0;
  }
  QCoreApplication app(argc, argv);
  platform::System::InitFromEnvironment();
  if (mode == "time" && argc > 3) return Time(argv[2], argv[3]);
  return 2;
}
