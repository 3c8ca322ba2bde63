#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// Where the message writer puts its lines. The SMTP client hands it the
// connection; tests hand it a StringSink. Every line goes out as its bytes
// and CR LF.
class LineSink {
 public:
  virtual ~LineSink() = default;

  virtual void WriteText(std::string_view bytes) = 0;
  virtual void WriteLine(std::string_view line) {
    WriteText(line);
    WriteText("\r\n");
  }
  virtual void WriteLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) WriteLine(line);
  }
  // A buffered block: what is written between the two calls may be
  // collected and sent in one piece.
  virtual void BeginBlock() {}
  virtual void EndBlock() {}
  // Status notification ("Encoding text", "Encoding attachment"); nothing
  // in the program listens to it.
  virtual void ReportStatus(std::string_view /*status*/) {}
};

// Collects everything in memory.
class StringSink : public LineSink {
 public:
  void WriteText(std::string_view bytes) override;
  const std::string& Text() const { return text_; }
  std::string Take();
  // Room for what is about to be written, so that a large message is not
  // copied as it grows.
  void Reserve(std::size_t bytes) { text_.reserve(bytes); }

 private:
  std::string text_;
};

}  // namespace mail
