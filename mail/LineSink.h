#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// The length of a base64 line in a message body: 76 characters from 57
// bytes.
inline constexpr std::size_t kBase64LineLength = 76;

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
  // Base64 without line breaks, in lines of kBase64LineLength: an
  // attachment's encoding, shared by the messages of a run and alive as
  // long as the message that carries it, so a sink may keep a view of it
  // instead of a copy. Its alphabet holds no ".", CR or LF: no line of it
  // needs stuffing or can end the message.
  virtual void WriteBase64Lines(std::string_view base64);
  // A buffered block: what is written between the two calls may be
  // collected and sent in one piece.
  virtual void BeginBlock() {}
  virtual void EndBlock() {}
  // Status notification ("Encoding text", "Encoding attachment"); nothing
  // in the program listens to it.
  virtual void ReportStatus(std::string_view /*status*/) {}
};

// Base64 without line breaks, written in lines of kBase64LineLength, each
// copied into the sink.
void WriteBase64Cut(LineSink& sink, std::string_view base64);
// The bytes' base64, encoded in one piece and cut into lines: the lines
// are those of 57 bytes encoded at a time, since 57 is a multiple of 3.
void WriteAsBase64(LineSink& sink, std::string_view bytes);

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
