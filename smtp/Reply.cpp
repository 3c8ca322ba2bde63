/*
 * Parses and validates server replies. ReadRawReplyLines collects one reply's raw lines under line
 * and byte limits. ParseReply takes the code from the first line and the text after each line's
 * code, and the SMTP variant also peels an enhanced status code off each line. Codes are kept as
 * text, and CodeValue turns them into a number for checks and errors.
 */
#include "smtp/Reply.h"

#include "smtp/SmtpErrors.h"
#include "smtp/SmtpText.h"

namespace smtp {

// ---- TReply

void TReply::SetCode(std::string code) {
  if (!IsValidCode(code)) throw EMailException("Reply Code is not valid: " + code);
  code_ = std::move(code);
}

// An empty or non-numeric code reads as 0, which no 100 to 999 check accepts.
int TReply::CodeValue() const { return text::ToInt(code_).value_or(0); }

void TReply::ClearReply() {
  code_.clear();
  text_.clear();
}

// ---- TReplyRFC

bool TReplyRFC::IsValidCode(std::string_view code) const {
  // A blank counts as valid, so an empty code can be set without throwing.
  if (text::Trim(code).empty()) return true;
  const std::optional<int> value = text::ToInt(code);
  return value && *value >= 100 && *value <= 999;
}

bool TReplyRFC::EndsReply(std::string_view line) { return line.size() < 4 || line[3] == ' '; }

std::string_view TReplyRFC::LineText(std::string_view line) {
  return line.size() > 4 ? line.substr(4) : std::string_view();
}

bool TReplyRFC::ParseCode(const std::vector<std::string>& lines) {
  ClearReply();
  if (lines.empty()) return false;
  // From "250-SIZE 100" the first four bytes "250-" lose the dash and give "250"; from "250 OK"
  // the trimmed "250" is taken as it is.
  std::string_view code = text::Trim(std::string_view(lines.front()).substr(0, 4));
  if (code.size() == 4 && code[3] == '-') code = code.substr(0, 3);
  SetCode(std::string(code));
  return true;
}

void TReplyRFC::ParseReply(const std::vector<std::string>& lines) {
  if (!ParseCode(lines)) return;
  for (const std::string& line : lines) Text().emplace_back(LineText(line));
}

std::string TReplyRFC::MessageText() const { return text::JoinLines(Text()); }

void TReplyRFC::RaiseForReply() const { throw EReplyRFCError(MessageText(), CodeValue()); }

// ---- TReplySMTP

void TReplySMTP::ParseReply(const std::vector<std::string>& lines) {
  // One reply object hears a whole dialogue: a reply without an enhanced
  // code must not show the one of the reply before it ("250 2.0.0").
  enhancedCode_ = TSMTPEnhancedCode();
  if (!ParseCode(lines)) return;
  for (const std::string& line : lines) {
    std::string_view lineText = LineText(line);
    const std::string_view word = text::FirstWord(lineText);
    if (IsEnhancedCode(word)) {
      const std::size_t blank = lineText.find(' ');
      enhancedCode_.SetReplyAsStr(word);
      // For "250 2.1.0 Sender ok" the text after the code is "2.1.0 Sender ok"; the enhanced code
      // is taken and the text becomes "Sender ok". A line holding only the enhanced code gets
      // empty text.
      lineText = blank == std::string_view::npos ? std::string_view() : lineText.substr(blank + 1);
    }
    Text().emplace_back(lineText);
  }
}

void TReplySMTP::RaiseForReply() const {
  throw ESMTPReplyError(MessageText(), CodeValue(), CopyThroughText(enhancedCode_));
}

// ---- reading

std::vector<std::string> ReadRawReplyLines(const std::function<std::string()>& readLine) {
  std::vector<std::string> lines;
  std::size_t linesRead = 0;
  std::size_t bytesRead = 0;
  // Every line counts, the blank ones before the reply too, so that no
  // server can make a reply endless or the client's memory grow without end.
  const auto next = [&] {
    std::string line = readLine();
    // Each line counts two more bytes for its CRLF, so the limit measures the reply as it arrived.
    bytesRead += line.size() + 2;
    if (++linesRead > kMaxReplyLines || bytesRead > kMaxReplyBytes) throw EReadLnMaxLineLengthExceeded();
    return line;
  };
  std::string first;
  do {
    first = std::string(text::Trim(next()));
  } while (first.empty());
  lines.push_back(std::move(first));
  while (!TReplyRFC::EndsReply(lines.back())) lines.push_back(next());
  return lines;
}

}  // namespace smtp
