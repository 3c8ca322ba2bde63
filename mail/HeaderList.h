#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// Header lines as they go on the wire: "Name: value" followed by any
// continuation lines, which begin with a blank or a TAB. Lines added or
// inserted directly are taken as they are; SetHeaderValue folds.
class THeaderList {
 public:
  static constexpr std::string_view NameSeparator = ": ";
  static constexpr int FoldWidth = 78;
  static constexpr bool FoldOnSet = true;
  static constexpr bool UnfoldOnRead = true;

  int Count() const { return static_cast<int>(FLines.size()); }
  const std::string& Line(int i) const;
  const std::vector<std::string>& Lines() const { return FLines; }

  void Add(std::string line);
  void Insert(int i, std::string line);
  void Delete(int i);
  void Clear() { FLines.clear(); }
  void Assign(const THeaderList& other);
  void AddAll(const THeaderList& other);

  // Header names compare without regard to ASCII case.
  int IndexOfHeader(std::string_view name) const;
  std::string GetHeaderValue(std::string_view name) const;
  // An empty value removes the header; otherwise the header is replaced
  // in place, or appended when absent.
  void SetHeaderValue(std::string_view name, std::string_view value);

  std::vector<std::string> FoldHeaderLine(std::string_view line) const;

 private:
  void DeleteContinuationLines(int headerIndex);

  std::vector<std::string> FLines;
};

// Breaks a line after the last break byte before it passes the width,
// never inside double quotes, and keeps a break text already in the line.
std::string WrapHeaderLine(std::string_view line, std::string_view breakText, std::string_view breakBytes, int width);

}  // namespace mail
