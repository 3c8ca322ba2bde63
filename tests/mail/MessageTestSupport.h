#pragma once
// Helpers of the tests that write whole messages: the written text as wire
// lines, GBK literals, a scripted random source and a system stopped at a
// known moment in China.
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/LocalClock.h"
#include "platform/RandomSource.h"
#include "platform/System.h"

namespace mailtest {

using Lines = std::vector<std::string>;

inline std::string Gbk(const char8_t* utf8) {
  return platform::CodePage::Get(platform::CodePage::Kind::Gbk).FromUtf8(reinterpret_cast<const char*>(utf8));
}

// The written text cut at CR LF; a bare CR or LF, or a text not ending in
// CR LF, fails the test.
inline Lines WireLines(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "text does not end with CR LF";
      break;
    }
    lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << "bare CR or LF in line " << lines.size();
    start = end + 2;
  }
  return lines;
}

inline Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Gives the listed draws in turn, over again from the first when they run
// out, and counts how often it was asked to seed itself.
class ScriptedRandom : public platform::RandomSource {
 public:
  explicit ScriptedRandom(std::vector<double> values) : values_(std::move(values)) {}
  void SeedFromClock() override { ++seeds; }
  double NextUniform() override { return values_[next_++ % values_.size()]; }
  int seeds = 0;

 private:
  std::vector<double> values_;
  std::size_t next_ = 0;
};

inline const platform::LocalDateTime kNow{2025, 3, 14, 5, 9, 26, 53};
inline const std::string kDateLine = "Date: Fri, 14 Mar 2025 09:26:53 +0800";

// A Simplified Chinese system on China's time zone with its clock stopped
// at kNow, so that a message written now has kDateLine.
class ChineseSystemAtNow {
 public:
  explicit ChineseSystemAtNow(platform::RandomSource* random = nullptr)
      : system_(platform::ScopedSystem::SimplifiedChinese(), &clock, random) {}

  platform::FixedClock clock{kNow, 480};

 private:
  platform::ScopedSystem system_;
};

}  // namespace mailtest
