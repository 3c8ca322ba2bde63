#pragma once
#include <map>
#include <sstream>
#include <string>

#include "RunProgram.h"

namespace support {

// What SpamAssassin made of a message: its total and the points of every
// rule that fired. `ran` is false when SpamAssassin could not score it.
struct SpamVerdict {
  bool ran = false;
  double score = 0;
  std::map<std::string, double> rules;

  bool Fired(const std::string& rule) const { return rules.count(rule) != 0; }
  // "RULE points, RULE points" for a failure message.
  std::string Listing() const {
    std::ostringstream text;
    for (const auto& [rule, points] : rules) text << rule << ' ' << points << ", ";
    return text.str();
  }
};

// Scores a message file with Debian's SpamAssassin, local tests only
// (spamassassin_rules.py). Needs BULKMAIL_TEST_SUPPORT_DIR.
inline SpamVerdict ScoreWithSpamAssassin(const std::string& messageFile) {
  const ProgramResult result = RunProgram(
      {"/usr/bin/python3", std::string(BULKMAIL_TEST_SUPPORT_DIR) + "/spamassassin_rules.py", messageFile});
  SpamVerdict verdict;
  std::istringstream lines(result.output);
  std::string name;
  double points = 0;
  if (result.exitCode != 0 || !(lines >> name >> verdict.score) || name != "score") return verdict;
  while (lines >> name >> points) verdict.rules[name] = points;
  verdict.ran = true;
  return verdict;
}

}  // namespace support
