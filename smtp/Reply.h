#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "smtp/SmtpEnhancedCode.h"

namespace smtp {

// A server reply: its code and its text lines.
class TReply {
 public:
  virtual ~TReply() = default;

  // Three digits, or empty.
  const std::string& Code() const { return code_; }
  // Throws EMailException "Reply Code is not valid: <code>" for a code that
  // IsValidCode rejects.
  void SetCode(std::string code);
  // Stores the code without the validity test.
  void StoreCode(std::string code) { code_ = std::move(code); }
  // The code as an integer; 0 when it is not one.
  int CodeValue() const;

  std::vector<std::string>& Text() { return text_; }
  const std::vector<std::string>& Text() const { return text_; }

  virtual bool IsValidCode(std::string_view code) const = 0;
  virtual void ParseReply(const std::vector<std::string>& lines) = 0;
  virtual void ClearReply();
  [[noreturn]] virtual void RaiseForReply() const = 0;

 private:
  std::string code_;
  std::vector<std::string> text_;
};

// A reply of three-digit codes, RFC 5321 style.
class TReplyRFC : public TReply {
 public:
  // 100 to 999, or blank.
  bool IsValidCode(std::string_view code) const override;
  // Takes the code of the first line and each line's text after its code.
  void ParseReply(const std::vector<std::string>& lines) override;
  // Throws EReplyRFCError.
  [[noreturn]] void RaiseForReply() const override;

  // Whether the raw line is the last of its reply: shorter than 4, or a
  // blank after the code.
  static bool EndsReply(std::string_view line);

 protected:
  // Step shared by both parsers: clears, then takes the code of the first
  // line. False when there are no lines.
  bool ParseCode(const std::vector<std::string>& lines);
  // The text of a raw line: everything from its 5th byte on.
  static std::string_view LineText(std::string_view line);
  std::string MessageText() const;
};

// An SMTP reply, which may carry an enhanced status code on its lines.
class TReplySMTP : public TReplyRFC {
 public:
  TSMTPEnhancedCode& EnhancedCode() { return enhancedCode_; }
  const TSMTPEnhancedCode& EnhancedCode() const { return enhancedCode_; }

  // The enhanced code is left as it is unless a line carries one.
  void ParseReply(const std::vector<std::string>& lines) override;
  // Throws ESMTPReplyError with the code and the enhanced code.
  [[noreturn]] void RaiseForReply() const override;

 private:
  TSMTPEnhancedCode enhancedCode_;
};

// The most a reply may take, its lines counted with their line ends.
inline constexpr std::size_t kMaxReplyLines = 1000;
inline constexpr std::size_t kMaxReplyBytes = 1024 * 1024;

// Reads the raw lines of one reply: blank lines before it are skipped and
// its first line is trimmed; further lines are taken as they come until
// one ends the reply. EReadLnMaxLineLengthExceeded past kMaxReplyLines
// lines or kMaxReplyBytes bytes.
std::vector<std::string> ReadRawReplyLines(const std::function<std::string()>& readLine);

}  // namespace smtp
