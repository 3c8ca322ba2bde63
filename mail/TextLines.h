#pragma once
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// Hands each line of the text to `put`, broken at CR LF, CR or LF; a final
// break makes no extra line. Each kind of break is searched on its own (a
// vectorised byte search) and the next one remembered, so that the text is
// scanned once.
template <class Put>
void ForEachTextLine(std::string_view text, Put&& put) {
  std::size_t nextCr = text.find('\r');
  std::size_t nextLf = text.find('\n');
  std::size_t start = 0;
  while (start < text.size()) {
    if (nextCr < start) nextCr = text.find('\r', start);
    if (nextLf < start) nextLf = text.find('\n', start);
    const std::size_t end = std::min(nextCr, nextLf);
    if (end == std::string_view::npos) {
      put(text.substr(start));
      return;
    }
    put(text.substr(start, end - start));
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
}

// The lines of the text, broken as ForEachTextLine breaks them.
inline std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachTextLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace mail
