/*
 * Keeps a message's header lines in order and reads or writes a header by name. SetHeaderValue
 * builds "Name: value", folds it through WrapHeaderLine and CutIntoLines, and puts the result in
 * place of the old header line and its continuation lines. GetHeaderValue reads the first matching
 * line and joins its continuation lines back. LineWrapper is the byte scan behind WrapHeaderLine,
 * tracking the last break point, the column and whether the scan is inside double quotes.
 */
#include "mail/HeaderList.h"

#include <cstddef>
#include <stdexcept>

#include "platform/System.h"
#include "platform/AsciiText.h"

namespace mail {

namespace {

using platform::ascii::SameText;
using platform::ascii::Trim;
using platform::ascii::TrimRight;

bool IsContinuation(const std::string& line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

// A continuation line's name begins with a blank, so it never matches a header name; a line
// without a colon has an empty name.
std::string_view NameOf(std::string_view line) {
  const std::size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
}

// Cuts a wrapped line into header lines. A CR or LF that is not part of a
// fold must not end the header early or start a header line of its own,
// so every line break ends a piece, empty pieces go, and a later piece
// that does not start with a blank or TAB is made a continuation line.
std::vector<std::string> CutIntoLines(std::string_view wrapped) {
  std::vector<std::string> pieces;
  while (true) {
    const std::size_t end = wrapped.find_first_of("\r\n");
    std::string_view piece = TrimRight(wrapped.substr(0, end));
    if (!piece.empty()) {
      std::string line;
      // Example: "a\r\nb" gives "a" and " b"; a CR LF pair counts as one break, and trailing
      // blanks are trimmed before the emptiness test.
      if (!pieces.empty() && piece[0] != ' ' && piece[0] != '\t') line += ' ';
      line += piece;
      pieces.push_back(std::move(line));
    }
    if (end == std::string_view::npos) break;
    const bool crLf = wrapped[end] == '\r' && end + 1 < wrapped.size() && wrapped[end + 1] == '\n';
    wrapped.remove_prefix(end + (crLf ? 2 : 1));
  }
  return pieces;
}

// The scan of WrapHeaderLine, with positions counted from 1 as the rules
// for it are stated.
class LineWrapper {
 public:
  LineWrapper(std::string_view line, std::string_view breakText, std::string_view breakBytes, int width)
      : codePage_(platform::System::AnsiCodePage()),
        line_(line),
        breakText_(breakText),
        breakBytes_(breakBytes),
        width_(width) {}

  // A break is taken only outside quotes, either at an existing break text or once the column
  // passes width_ with a break point after the line's start, so a word without break bytes stays
  // longer than width_.
  std::string Run() {
    const std::size_t length = line_.size();
    while (position_ <= length) {
      const char c = At(position_);
      Classify(c);
      ++position_;
      ++column_;
      if (quoted_) continue;
      if (existingBreak_ || (column_ > width_ && breakPosition_ > lineStart_)) Break(c);
    }
    if (lineStart_ <= length) result_ += line_.substr(lineStart_ - 1);
    return std::move(result_);
  }

 private:
  char At(std::size_t position) const { return line_[position - 1]; }

  bool IsBreakByte(char c) const { return breakBytes_.find(c) != std::string_view::npos; }

  void Classify(char c) {
    if (codePage_.IsLeadByte(static_cast<unsigned char>(c))) {
      ++position_;  // the trail byte is never a break byte or a quote
      ++column_;
    } else if (!breakText_.empty() && c == breakText_[0]) {
      if (quoted_) return;
      // The break text counts only when all of it follows, compared without ASCII case;
      // breakPosition_ then sits on its last byte, which keeps it on the current line.
      existingBreak_ = SameText(line_.substr(position_ - 1, breakText_.size()), breakText_);
      if (existingBreak_) {
        position_ += breakText_.size() - 1;
        breakPosition_ = position_;
      }
    } else if (IsBreakByte(c)) {
      if (!quoted_) breakPosition_ = position_;
    } else if (c == '"') {
      quoted_ = !quoted_;
    }
  }

  void Break(char c) {
    const std::size_t length = line_.size();
    // column_ becomes the column of the next byte on the new line: with the break at 10 and
    // position_ at 15, bytes 11 to 14 are already on it, so the next byte is column 5.
    column_ = static_cast<long long>(position_) - static_cast<long long>(breakPosition_);
    result_ += line_.substr(lineStart_ - 1, breakPosition_ - lineStart_ + 1);
    if (c != '"') {
      // Blanks, commas and line breaks after the break are stepped over so none becomes the next
      // break point; lineStart_ stays before them, so they still open the next line.
      while (position_ <= length && (IsBreakByte(At(position_)) || At(position_) == '\r' || At(position_) == '\n')) {
        ++position_;
      }
    }
    // An existing break text is kept as it stands and not added again.
    if (!existingBreak_ && position_ < length) result_ += breakText_;
    ++breakPosition_;
    lineStart_ = breakPosition_;
    existingBreak_ = false;
  }

  const platform::CodePage& codePage_;
  std::string_view line_;
  std::string_view breakText_;
  std::string_view breakBytes_;
  long long width_;
  long long column_ = 1;
  std::size_t position_ = 1;
  std::size_t lineStart_ = 1;
  std::size_t breakPosition_ = 0;
  bool quoted_ = false;
  bool existingBreak_ = false;
  std::string result_;
};

}  // namespace

const std::string& THeaderList::Line(int i) const { return FLines.at(static_cast<std::size_t>(i)); }

void THeaderList::Add(std::string line) { FLines.push_back(std::move(line)); }

void THeaderList::Insert(int i, std::string line) {
  if (i < 0 || i > Count()) throw std::out_of_range("THeaderList::Insert");
  FLines.insert(FLines.begin() + i, std::move(line));
}

void THeaderList::Delete(int i) {
  if (i < 0 || i >= Count()) throw std::out_of_range("THeaderList::Delete");
  FLines.erase(FLines.begin() + i);
}

void THeaderList::Assign(const THeaderList& other) {
  if (this != &other) FLines = other.FLines;
}

void THeaderList::AddAll(const THeaderList& other) {
  // The copy lets a list be appended to itself; inserting its own range would use iterators that
  // the insert invalidates.
  const std::vector<std::string> copy = other.FLines;  // other may be this list
  FLines.insert(FLines.end(), copy.begin(), copy.end());
}

int THeaderList::IndexOfHeader(std::string_view name) const {
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    if (SameText(NameOf(FLines[i]), name)) return static_cast<int>(i);
  }
  return -1;
}

std::string THeaderList::GetHeaderValue(std::string_view name) const {
  const int index = IndexOfHeader(name);
  if (index < 0) return {};
  const std::string& line = FLines[static_cast<std::size_t>(index)];
  // Continuation lines are trimmed and joined with one blank: "Subject: Hello" then "  world"
  // reads "Hello world". An absent header reads as empty.
  std::string value = line.substr(line.find(':') + 1);
  if (UnfoldOnRead) {
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < FLines.size() && IsContinuation(FLines[i]); ++i) {
      std::string joined(Trim(value));
      joined += ' ';
      joined += Trim(FLines[i]);
      value = std::move(joined);
    }
  }
  return std::string(Trim(value));
}

void THeaderList::SetHeaderValue(std::string_view name, std::string_view value) {
  int index = IndexOfHeader(name);
  if (value.empty()) {
    if (index < 0) return;
    // Continuation lines go first: deleting the header first would move them to its index, past
    // where DeleteContinuationLines looks.
    DeleteContinuationLines(index);
    Delete(index);
    return;
  }
  std::string line(name);
  line += NameSeparator;
  line += value;
  if (index < 0) {
    FLines.emplace_back();
    index = Count() - 1;
  }
  if (!FoldOnSet) {
    FLines[static_cast<std::size_t>(index)] = std::move(line);
    return;
  }
  DeleteContinuationLines(index);
  std::vector<std::string> folded = FoldHeaderLine(line);
  // If folding yields no line, the slot goes too.
  if (folded.empty()) return Delete(index);
  const auto at = FLines.begin() + index;
  *at = std::move(folded.front());
  FLines.insert(at + 1, std::make_move_iterator(folded.begin() + 1), std::make_move_iterator(folded.end()));
}

std::vector<std::string> THeaderList::FoldHeaderLine(std::string_view line) const {
  return CutIntoLines(WrapHeaderLine(line, "\r\n ", "\t ,", FoldWidth));
}

void THeaderList::DeleteContinuationLines(int headerIndex) {
  const auto first = FLines.begin() + headerIndex + 1;
  auto last = first;
  while (last != FLines.end() && IsContinuation(*last)) ++last;
  FLines.erase(first, last);
}

std::string WrapHeaderLine(std::string_view line, std::string_view breakText, std::string_view breakBytes, int width) {
  return LineWrapper(line, breakText, breakBytes, width).Run();
}

}  // namespace mail
