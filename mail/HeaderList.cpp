#include "mail/HeaderList.h"

namespace mail {

const std::string& THeaderList::Line(int i) const { return FLines.at(static_cast<std::size_t>(i)); }
void THeaderList::Add(std::string line) { FLines.push_back(std::move(line)); }
void THeaderList::Insert(int i, std::string line) { FLines.insert(FLines.begin() + i, std::move(line)); }
void THeaderList::Delete(int i) { FLines.erase(FLines.begin() + i); }
void THeaderList::Assign(const THeaderList& other) { FLines = other.FLines; }
void THeaderList::AddAll(const THeaderList& other) { FLines.insert(FLines.end(), other.FLines.begin(), other.FLines.end()); }
int THeaderList::IndexOfHeader(std::string_view) const { return -1; }
std::string THeaderList::GetHeaderValue(std::string_view) const { return {}; }
void THeaderList::SetHeaderValue(std::string_view name, std::string_view value) {
  FLines.push_back(std::string(name) + std::string(NameSeparator) + std::string(value));
}
std::vector<std::string> THeaderList::FoldHeaderLine(std::string_view line) const { return {std::string(line)}; }
void THeaderList::DeleteContinuationLines(int) {}

std::string WrapHeaderLine(std::string_view line, std::string_view, std::string_view, int) { return std::string(line); }

}  // namespace mail
