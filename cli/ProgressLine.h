#pragma once
#include <QString>
#include <chrono>

namespace cli {

// How far a run has come.
struct Progress {
  int done = 0;  // rows with an outcome
  int total = 0;
  int sent = 0;
  int failed = 0;
  std::chrono::milliseconds elapsed{0};
};

// "12/100 成功 11 失败 1 | 30.0 封/分 | 已用 00:00:24 | 剩余 00:02:56":
// the count, the rate since the start, the time used and the time still
// needed at that rate ("--:--:--" before the first row has finished).
QString ProgressText(const Progress& progress);

}  // namespace cli
