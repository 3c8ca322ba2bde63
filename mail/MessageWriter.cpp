/*
 * Turns a TMessage into the lines of an SMTP DATA section. WriteMessage either replays the raw
 * headers and body as stored in no-encode mode, or composes the headers and then picks one of
 * three body layouts: a whole-body base64 or quoted-printable encoding, the MIME writer, or a
 * plain body followed by plain parts. Every line passes through WriteWireLine, which splits at
 * embedded CR or LF and doubles a leading dot, so the sink receives only stuffed single lines.
 */
#include "mail/MessageWriter.h"

#include <algorithm>

#include "mail/BodyEncoders.h"
#include "mail/MimeWriter.h"
#include "mail/ShiftJis.h"
#include "platform/AsciiText.h"

namespace mail {

namespace {

using platform::ascii::SameText;

void WriteStuffedPiece(LineSink& sink, std::string_view piece) {
  // The extra dot goes out as text ahead of the line, so ".end" reaches the wire as "..end" and a
  // lone "." cannot close DATA.
  if (!piece.empty() && piece.front() == '.') sink.WriteText(".");
  sink.WriteLine(piece);
}

// The body text (every line followed by CR LF) cut back into lines at CR
// LF, as the whole-body encoders read it.
std::string JoinedBodyText(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  // Each line adds two bytes for its CR LF, so the reserve is exact.
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

void WriteQuotedPrintableText(LineSink& sink, std::string_view text) {
  std::vector<std::string> encoded;
  std::size_t start = 0;
  // Each CR LF-delimited line is encoded on its own; since the joined text ends in CR LF, the last
  // jump lands exactly on the end and no empty extra line is encoded.
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    encoded.clear();
    AppendQuotedPrintableLines(text.substr(start, end - start), encoded);
    for (const std::string& line : encoded) WriteWireLine(sink, line);
    start = end + 2;
  }
}

void WriteWholeBodyEncoded(LineSink& sink, const TMessage& message, bool base64) {
  // The empty line ends the header section before the encoded body.
  WriteWireLine(sink, "");
  sink.ReportStatus("Encoding text");
  const std::string text = JoinedBodyText(message.Body());
  if (base64) {
    WriteAsBase64(sink, text);
  } else {
    WriteQuotedPrintableText(sink, text);
  }
}

void WritePlainBody(LineSink& sink, TMessage& message, TTransfer transfer) {
  WriteWireLine(sink, "");
  sink.ReportStatus("Encoding text");
  if (transfer == TTransfer::iso2022jp) {
    // Each line is converted from Shift_JIS to ISO-2022-JP and still goes through the stuffing
    // writer.
    for (const std::string& line : message.Body()) WriteWireLine(sink, ShiftJisToIso2022Jp(line));
  } else {
    WriteStuffedBody(sink, message.Body());
  }
  WriteWireLine(sink, "");
  // Parts follow the body and its closing empty line.
  if (message.Parts().Count() > 0) WritePlainParts(sink, message, transfer);
}

std::size_t FindLineBreak(std::string_view text, std::size_t from) {
  // Whichever of CR and LF comes first; npos when neither occurs, as the minimum of two npos is
  // npos.
  return std::min(text.find('\r', from), text.find('\n', from));
}

}  // namespace

void WriteWireLine(LineSink& sink, std::string_view line) {
  std::size_t breakAt = FindLineBreak(line, 0);
  if (breakAt == std::string_view::npos) {
    WriteStuffedPiece(sink, line);
    return;
  }
  // A CR or LF inside a line would start a new line on the wire that
  // nobody stuffed; each becomes a proper line end instead.
  std::size_t start = 0;
  while (breakAt != std::string_view::npos) {
    WriteStuffedPiece(sink, line.substr(start, breakAt - start));
    // A CR LF pair is one break; a lone CR or LF is one byte. Example: "a\r\nb\nc" is written as
    // the three lines "a", "b" and "c".
    start = breakAt + ((line[breakAt] == '\r' && breakAt + 1 < line.size() && line[breakAt + 1] == '\n') ? 2 : 1);
    breakAt = FindLineBreak(line, start);
  }
  // The tail after the last break may be empty, so "a\n" writes "a" and then an empty line.
  WriteStuffedPiece(sink, line.substr(start));
}

void WriteStuffedBody(LineSink& sink, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) WriteWireLine(sink, line);
}

void WriteHeaderSection(LineSink& sink, TMessage& message) {
  // Composition runs before the block opens, so a throw from ComposeHeaders leaves no begun block
  // on the sink.
  message.ComposeHeaders();
  sink.BeginBlock();
  for (const std::string& line : message.LastGeneratedHeaders().Lines()) WriteWireLine(sink, line);
  sink.EndBlock();
}

void WriteBodySection(LineSink& sink, TMessage& message) {
  // Only the transfer of the header encoding choice is used here; it selects the ISO-2022-JP
  // conversion in the plain and MIME writers.
  const TTransfer transfer = SelectHeaderEncoding(message.OnInitializeISO).transfer;
  const std::string& wholeBody = message.ContentTransferEncoding();
  const bool base64 = SameText(wholeBody, "base64");
  // A whole-body base64 or quoted-printable transfer overrides the layout unless composition
  // marked the message single-part MIME; that case goes to the MIME or plain path instead.
  if (!message.SinglePartMime() && (base64 || SameText(wholeBody, "quoted-printable"))) {
    WriteWholeBodyEncoded(sink, message, base64);
  } else if (message.Encoding() == TMessageEncoding::meMIME) {
    WriteMimeBody(sink, message, transfer);
  } else {
    WritePlainBody(sink, message, transfer);
  }
}

void WriteMessage(LineSink& sink, TMessage& message, bool headersOnly) {
  // No-encode mode skips composition: the raw header lines and body go out as stored, still
  // stuffed, with one empty line between, and that line is written even when headersOnly is set.
  if (message.NoEncode()) {
    sink.BeginBlock();
    for (const std::string& line : message.RawHeaders().Lines()) WriteWireLine(sink, line);
    sink.EndBlock();
    WriteWireLine(sink, "");
    if (!headersOnly) WriteStuffedBody(sink, message.Body());
    return;
  }
  WriteHeaderSection(sink, message);
  // Here headersOnly also omits the empty separator line, since the body writers are the ones that
  // emit it.
  if (!headersOnly) WriteBodySection(sink, message);
}

}  // namespace mail
