#pragma once
#include <string>
#include <string_view>

namespace smtp {

// True for an empty (or blank) text, and for a first word of the form
// class.subject.detail: a class beginning with 2, 4 or 5, and a subject
// and a detail that are whole integers.
bool IsEnhancedCode(std::string_view text);

// The enhanced status code that a reply carried (RFC 3463).
class TSMTPEnhancedCode {
 public:
  int StatusClass() const { return statusClass_; }
  // Only 2, 4 and 5; anything else throws ESMTPReplyInvalidClass.
  void SetStatusClass(int value);
  int Subject() const { return subject_; }
  void SetSubject(int value) { subject_ = value; }
  int Details() const { return details_; }
  void SetDetails(int value) { details_ = value; }

  bool Available() const { return available_; }
  // Becoming available starts from 2.0.0.
  void SetAvailable(bool value);

  // "5.1.1"; empty when not available.
  std::string ReplyAsStr() const;
  // Throws ESMTPReplyInvalidReplyString when IsEnhancedCode fails; an empty
  // first word makes the code not available and keeps the numbers.
  void SetReplyAsStr(std::string_view text);

 private:
  int statusClass_ = 2;
  int subject_ = 0;
  int details_ = 0;
  bool available_ = false;
};

// A copy made through the text form, as replies and reply errors take it.
// A code whose text form does not read back (a class part that was not a
// number reads as class 0) copies as not available, so that the server's
// text and code still reach the caller instead of a fault in the form.
TSMTPEnhancedCode CopyThroughText(const TSMTPEnhancedCode& code);

}  // namespace smtp
