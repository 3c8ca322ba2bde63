/*
 * Checks, parses and formats enhanced status codes of the class.subject.detail form.
 * IsEnhancedCode guards SetReplyAsStr, which splits the first word with SplitCode and fills the
 * three numbers; ReplyAsStr writes them back as text. CopyThroughText runs a code through that
 * text form and copies it only when the text passes IsEnhancedCode again.
 */
#include "smtp/SmtpEnhancedCode.h"

#include "smtp/SmtpErrors.h"
#include "smtp/SmtpText.h"

namespace smtp {

namespace {

struct CodeParts {
  std::string_view statusClass;
  std::string_view subject;
  std::string_view details;
};

// Splits a first word at its first two dots; what follows the second dot,
// further dots included, is the detail part.
CodeParts SplitCode(std::string_view word) {
  CodeParts parts;
  const std::size_t dot1 = word.find('.');
  parts.statusClass = word.substr(0, dot1);
  if (dot1 == std::string_view::npos) return parts;
  const std::string_view rest = word.substr(dot1 + 1);
  const std::size_t dot2 = rest.find('.');
  parts.subject = rest.substr(0, dot2);
  if (dot2 != std::string_view::npos) parts.details = rest.substr(dot2 + 1);
  return parts;
}

// Cuts the decimal text to its first count characters: 1234 with count 3 gives "123", and -5 with
// count 1 gives "-".
std::string FirstChars(int value, std::size_t count) { return std::to_string(value).substr(0, count); }

}  // namespace

bool IsEnhancedCode(std::string_view text) {
  if (text::Trim(text).empty()) return true;
  const CodeParts parts = SplitCode(text::FirstWord(text));
  if (parts.statusClass.empty()) return false;
  const char c = parts.statusClass.front();
  // Only the first character of the class is checked here; SetReplyAsStr reads a class such as
  // "2x" as 0.
  if (c != '2' && c != '4' && c != '5') return false;
  return !parts.subject.empty() && text::ToInt(parts.subject) && !parts.details.empty() &&
         text::ToInt(parts.details);
}

void TSMTPEnhancedCode::SetStatusClass(int value) {
  if (value != 2 && value != 4 && value != 5) throw ESMTPReplyInvalidClass();
  statusClass_ = value;
}

void TSMTPEnhancedCode::SetAvailable(bool value) {
  // Only a change from not available to available resets to 2.0.0; setting true again keeps the
  // numbers.
  if (value && !available_) {
    statusClass_ = 2;
    subject_ = 0;
    details_ = 0;
  }
  available_ = value;
}

std::string TSMTPEnhancedCode::ReplyAsStr() const {
  if (!available_) return {};
  return FirstChars(statusClass_, 1) + "." + FirstChars(subject_, 3) + "." + FirstChars(details_, 3);
}

void TSMTPEnhancedCode::SetReplyAsStr(std::string_view text) {
  if (!IsEnhancedCode(text)) throw ESMTPReplyInvalidReplyString();
  const std::string_view word = text::FirstWord(text);
  // Reached only for a blank text, since a text starting with a blank fails IsEnhancedCode above.
  if (word.empty()) {
    available_ = false;
    return;
  }
  const CodeParts parts = SplitCode(word);
  statusClass_ = text::ToInt(parts.statusClass).value_or(0);
  subject_ = text::ToInt(parts.subject).value_or(0);
  details_ = text::ToInt(parts.details).value_or(0);
  available_ = true;
}

TSMTPEnhancedCode CopyThroughText(const TSMTPEnhancedCode& code) {
  TSMTPEnhancedCode copy;
  const std::string text = code.ReplyAsStr();
  // A class of 0 writes "0", which fails the check, so the copy stays not available.
  if (IsEnhancedCode(text)) copy.SetReplyAsStr(text);
  return copy;
}

}  // namespace smtp
