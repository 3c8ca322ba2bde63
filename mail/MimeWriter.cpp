/*
 * Writes a message's body onto a LineSink, either as MIME or as plain text with framed text parts
 * and uuencoded or xxencoded attachments. On the MIME path, WriteMimeBody writes the preamble, or
 * turns the body into a first text part. It then takes the parts in index order. A multipart part
 * opens a nested level on the message's boundary stack. Outside single-part mode, any other part
 * first closes levels until its parent is on top. When there are parts, every level still open is
 * closed at the end. The text and attachment writers store the defaults they pick in the parts. An
 * attachment's shared base64 is handed to the sink as it is, not encoded again.
 */
#include "mail/MimeWriter.h"

#include <algorithm>
#include <optional>

#include "mail/BodyEncoders.h"
#include "mail/HeaderEncoding.h"
#include "mail/MessageWriter.h"
#include "mail/MimeBoundary.h"
#include "mail/ShiftJis.h"
#include "platform/AsciiText.h"

namespace mail {

namespace {

using platform::ascii::FindText;
using platform::ascii::SameText;
using platform::ascii::StartsWithText;
using platform::ascii::Trim;

constexpr std::string_view kMultipartNotice = "This is a multi-part message in MIME format";
// Starts each parameter line; a line beginning with blanks continues the header above it, so
// "name=" and "filename=" stay part of their header.
constexpr std::string_view kParameterIndent = "        ";

void WriteLines(LineSink& sink, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) WriteWireLine(sink, line);
}

// Every line gets CR LF, the last one too: {"a", "b"} gives "a\r\nb\r\n", so a base64 text part
// decodes to lines ended as on the wire.
std::string JoinedText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

bool HasEightBitByte(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  });
}

void WriteBoundaryLine(LineSink& sink, std::string_view boundary) { WriteWireLine(sink, "--" + std::string(boundary)); }

void WriteClosingBoundaryLine(LineSink& sink, std::string_view boundary) {
  WriteWireLine(sink, "--" + std::string(boundary) + "--");
}

// The data's own lines, cut after each CR LF.
void WriteDataLines(LineSink& sink, std::string_view data) {
  // Only CR LF cuts; a lone CR or LF stays inside its line. "a\r\nb" writes "a" and "b". "a\r\n"
  // writes "a" alone, since start then passes the end. Empty data writes nothing.
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find("\r\n", start);
    if (end == std::string_view::npos) end = data.size();
    WriteWireLine(sink, data.substr(start, end - start));
    start = end + 2;
  }
}

// A name with bytes that cannot stand in a quoted parameter as they are.
bool NeedsEncodedFileName(const TAttachment& part) {
  // Without a filename charset the name is never encoded and goes out as it stands.
  if (part.FileNameCharset().empty()) return false;
  const std::string& name = part.FileName();
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b >= 0x7F || c == '"' || c == '\\';
  });
}

// The "name=" value of a name that needs encoding: encoded words, kept on
// one line, since they stand inside a quoted string.
std::string EncodedWordFileName(const TAttachment& part) {
  std::string words = EncodeHeaderValue(part.FileName(), "\"\\", 'B', TTransfer::bit8, part.FileNameCharset());
  for (std::size_t at = words.find("\r\n "); at != std::string::npos; at = words.find("\r\n ", at)) {
    words.replace(at, 3, " ");
  }
  return words;
}

void WriteAttachmentHeader(LineSink& sink, TAttachment& part, bool binhex) {
  // With a charset, any charset parameter in the stored type is removed and the part's own written
  // after it. The type line ends in ";" because the name follows on the next line. A BinHex part
  // keeps its full type and stops after the name, with no transfer or disposition lines.
  const std::string contentType = part.CharSet().empty() ? part.ContentType() : RemoveCharsetParameter(part.ContentType());
  const std::string ending = part.CharSet().empty() ? ";" : "; charset=\"" + part.CharSet() + "\";";
  const bool encodedName = NeedsEncodedFileName(part);
  const std::string name = encodedName ? EncodedWordFileName(part) : part.FileName();
  WriteWireLine(sink, "Content-Type: " + (binhex ? part.ContentType() : contentType) + ending);
  WriteWireLine(sink, std::string(kParameterIndent) + "name=\"" + name + "\"");
  if (binhex) return;
  WriteWireLine(sink, "Content-Transfer-Encoding: " + part.ContentTransfer());
  WriteWireLine(sink, "Content-Disposition: " + part.ContentDisposition() + ";");
  if (!encodedName) {
    WriteWireLine(sink, std::string(kParameterIndent) + "filename=\"" + part.FileName() + "\"");
    return;
  }
  // An encoded name becomes RFC 2231 pieces, each on its own indented line, with ";" after every
  // piece but the last.
  const std::vector<std::string> pieces = ExtendedParameterLines("filename", part.FileNameCharset(), part.FileName());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    WriteWireLine(sink, std::string(kParameterIndent) + pieces[i] + (i + 1 < pieces.size() ? ";" : ""));
  }
}

void WriteAttachmentData(LineSink& sink, const TAttachment& part) {
  const std::string& transfer = part.ContentTransfer();
  if (part.SharedBase64() != nullptr && SameText(transfer, "base64")) {
    // Cut as WriteAsBase64 cuts: the sink may keep a view instead.
    sink.WriteBase64Lines(*part.SharedBase64());
    return;
  }
  // A shared base64 is used only under a base64 transfer encoding; every other case reads the data
  // and encodes it here.
  const std::string data = part.ReadData();
  if (SameText(transfer, "base64")) {
    WriteAsBase64(sink, data);
  } else if (SameText(transfer, "quoted-printable")) {
    std::vector<std::string> encoded;
    // Each CR LF line is encoded on its own, so the data's line ends stay hard breaks; the vector
    // is emptied per line before it is appended to.
    std::size_t start = 0;
    while (start < data.size()) {
      std::size_t end = data.find("\r\n", start);
      if (end == std::string::npos) end = data.size();
      encoded.clear();
      AppendQuotedPrintableLines(std::string_view(data).substr(start, end - start), encoded);
      WriteLines(sink, encoded);
      start = end + 2;
    }
  } else if (SameText(transfer, "binhex40")) {
    WriteLines(sink, EncodeBinHex40Lines(part.FileName(), data));
  } else {
    WriteDataLines(sink, data);
  }
}

void WriteUuXxAttachment(LineSink& sink, TAttachment& part, const std::string& attachmentEncoding) {
  // An empty transfer takes the message's attachment encoding only when it is exactly "UUE" or
  // "XXE", else "UUE". The stored value is then matched in any case, so "xxe" gives XXE and every
  // other value uuencoding.
  if (part.ContentTransfer().empty()) {
    part.SetContentTransfer(attachmentEncoding == "UUE" || attachmentEncoding == "XXE" ? attachmentEncoding : "UUE");
  }
  const TLineCodec codec = SameText(part.ContentTransfer(), "XXE") ? TLineCodec::xxe : TLineCodec::uue;
  WriteLines(sink, EncodeUuXxLines(codec, part.FileName(), part.ReadData()));
}

// Writes the body as the preamble, or turns it into a text part; returns
// the index of a part made from the body.
std::optional<int> WritePreamble(LineSink& sink, TMessage& message) {
  TMessageParts& parts = message.Parts();
  if (message.BodyIsBlank()) {
    if (parts.Count() > 0) WriteWireLine(sink, kMultipartNotice);
    return std::nullopt;
  }
  parts.CountParts();
  // With ConvertPreamble set, parts present and no text part among them, the body is copied into a
  // new text/plain 7bit part and only the notice stays in the preamble. The returned Count() - 1
  // lets WriteMimeBody write that part first and skip it later.
  if (message.ConvertPreamble() && parts.TextPartTotal() == 0 && parts.Count() > 0) {
    TText& text = parts.Add<TText>();
    text.Body() = message.Body();
    text.SetContentType("text/plain");
    text.SetContentTransfer("7bit");
    WriteWireLine(sink, kMultipartNotice);
    return parts.Count() - 1;
  }
  WriteStuffedBody(sink, message.Body());
  return std::nullopt;
}

void OpenNestedLevel(LineSink& sink, TMIMEBoundary& stack, std::string& boundary, const TMessagePart& part,
                     int index) {
  // The multipart part opens with a boundary line of the level it sits in. Its own boundary is the
  // parent's plus one random character, pushed with the part's index for ParentPart to match. The
  // caller's boundary now holds the new one.
  WriteBoundaryLine(sink, boundary);
  boundary.push_back(TMIMEBoundaryStrings::RandomBoundaryChar());
  stack.Push(boundary, index);
  WriteWireLine(sink, "Content-Type: " + part.ContentType() + ";");
  WriteWireLine(sink, std::string(kParameterIndent) + "boundary=\"" + boundary + "\"");
  WriteWireLine(sink, "");
}

// Closes nested levels until the part's parent is on top. The outermost
// level is never closed here: a ParentPart that names no open level
// would otherwise close boundaries for ever.
void CloseLevelsAbove(LineSink& sink, TMIMEBoundary& stack, std::string& boundary, int parentPart) {
  // Example: levels pushed for -1, 2 and 5, and a part whose ParentPart is 2. Level 5 gets its
  // closing line and is popped, `boundary` becomes level 2's, and the loop stops.
  while (stack.Count() > 1 && parentPart != stack.ParentPart()) {
    WriteClosingBoundaryLine(sink, boundary);
    WriteWireLine(sink, "");
    stack.Pop();
    boundary = stack.Boundary();
  }
}

void WriteMimePart(LineSink& sink, TMessagePart& part, TTransfer transfer) {
  if (auto* text = dynamic_cast<TText*>(&part)) {
    sink.ReportStatus("Encoding text");
    WriteTextPart(sink, *text, transfer);
  } else if (auto* attachment = dynamic_cast<TAttachment*>(&part)) {
    sink.ReportStatus("Encoding attachment");
    WriteMimeAttachment(sink, *attachment);
  }
  WriteWireLine(sink, "");
}

}  // namespace

std::vector<std::string> ExtendedParameterLines(std::string_view name, std::string_view charset,
                                                std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kAttributeMarks = "!#$&+-.^_`|~";
  // Each piece ends on a whole character: a reader may decode the pieces
  // one by one.
  constexpr std::size_t kPieceLimit = 60;
  // An empty value still leaves one empty piece, giving "name*=charset''".
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto b = static_cast<unsigned char>(value[i]);
    // Letters, digits and the listed marks go as they are. Every other byte, 0x80 and up included,
    // becomes % and two upper-case hex digits: a space becomes "%20".
    const bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                       (b < 0x80 && kAttributeMarks.find(static_cast<char>(b)) != std::string_view::npos);
    const bool startsCharacter = (b & 0xC0) != 0x80;
    // A piece opens only before a byte that starts a UTF-8 character, once the current one holds
    // 60 bytes. Example: a piece at 58, then "é" (C3 A9). "%C3" makes 61, and A9, a continuation
    // byte, adds "%A9" for 64. The next character opens a new piece.
    if (startsCharacter && pieces.back().size() >= kPieceLimit) pieces.emplace_back();
    if (plain) {
      pieces.back().push_back(static_cast<char>(b));
    } else {
      pieces.back() += {'%', kHex[b >> 4], kHex[b & 0x0F]};
    }
  }
  const std::string head = std::string(charset) + "''";
  if (pieces.size() == 1) return {std::string(name) + "*=" + head + pieces.front()};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    pieces[i] = std::string(name) + "*" + std::to_string(i) + "*=" + (i == 0 ? head : std::string()) + pieces[i];
  }
  return pieces;
}

std::string RemoveCharsetParameter(std::string_view contentType) {
  // Example: "text/plain; charset=utf-8; format=flowed" keeps "text/plain; " plus what follows the
  // next ";", giving "text/plain;  format=flowed". For "text/plain; charset=utf-8" the head is
  // trimmed and its ";" dropped: "text/plain".
  const std::size_t at = FindText(contentType, "charset");
  if (at == std::string_view::npos) return std::string(contentType);
  std::string kept(contentType.substr(0, at));
  const std::size_t semicolon = contentType.find(';', at);
  if (semicolon != std::string_view::npos) return kept + std::string(contentType.substr(semicolon + 1));
  std::string trimmed(Trim(kept));
  if (!trimmed.empty() && trimmed.back() == ';') trimmed.pop_back();
  return trimmed;
}

void WriteTextPart(LineSink& sink, TText& part, TTransfer transfer) {
  if (part.ContentType().empty()) part.SetContentType("text/plain");
  if (part.ContentTransfer().empty()) part.SetContentTransfer("quoted-printable");
  if (part.CharSet().empty()) {
    WriteWireLine(sink, "Content-Type: " + part.ContentType());
  } else {
    WriteWireLine(sink, "Content-Type: " + RemoveCharsetParameter(part.ContentType()) + " ; charset=\"" +
                            part.CharSet() + "\"");
  }
  const bool quotedPrintable = SameText(part.ContentTransfer(), "quoted-printable");
  const bool base64 = SameText(part.ContentTransfer(), "base64");
  // A part neither quoted-printable nor base64 whose lines hold a byte of 0x80 or above is
  // relabelled 8bit before its header goes out; the flags above keep the body's encoding choice.
  if (!quotedPrintable && !base64 && HasEightBitByte(part.Body())) part.SetContentTransfer("8bit");
  WriteWireLine(sink, "Content-Transfer-Encoding: " + part.ContentTransfer());
  if (const std::string id = part.ContentID(); !id.empty()) WriteWireLine(sink, "Content-ID: " + id);
  WriteLines(sink, part.ExtraHeaders().Lines());
  WriteWireLine(sink, "");
  if (quotedPrintable) {
    std::vector<std::string> encoded;
    for (const std::string& line : part.Body()) {
      encoded.clear();
      // Each line is converted from Shift_JIS on its own, and the conversion ends back in ASCII,
      // so no line starts inside a double-byte run.
      AppendQuotedPrintableLines(transfer == TTransfer::iso2022jp ? ShiftJisToIso2022Jp(line) : line, encoded);
      WriteLines(sink, encoded);
    }
  } else if (base64) {
    WriteAsBase64(sink, JoinedText(part.Body()));
  } else {
    WriteStuffedBody(sink, part.Body());
  }
}

void WriteMimeAttachment(LineSink& sink, TAttachment& part) {
  // Defaults: base64, an attachment disposition, and for an untyped part application/octet-stream
  // under base64 or text/plain otherwise. BinHex then overrides any type.
  if (part.ContentTransfer().empty()) part.SetContentTransfer("base64");
  if (part.ContentDisposition().empty()) part.SetContentDisposition("attachment");
  if (part.ContentType().empty()) {
    part.SetContentType(SameText(part.ContentTransfer(), "base64") ? "application/octet-stream" : "text/plain");
  }
  const bool binhex = SameText(part.ContentTransfer(), "binhex40");
  if (binhex) part.SetContentType("application/mac-binhex40");
  WriteAttachmentHeader(sink, part, binhex);
  if (const std::string id = part.ContentID(); !id.empty()) WriteWireLine(sink, "Content-ID: " + id);
  WriteLines(sink, part.ExtraHeaders().Lines());
  WriteWireLine(sink, "");
  WriteAttachmentData(sink, part);
}

void WritePlainParts(LineSink& sink, TMessage& message, TTransfer transfer) {
  // Text parts are framed by marker lines after an empty line; every part, of any kind, ends with
  // an empty line.
  TMessageParts& parts = message.Parts();
  for (int i = 0; i < parts.Count(); ++i) {
    TMessagePart& part = parts.Item(i);
    if (auto* text = dynamic_cast<TText*>(&part)) {
      WriteWireLine(sink, "");
      WriteWireLine(sink, "------- Start of text attachment -------");
      sink.ReportStatus("Encoding text");
      WriteTextPart(sink, *text, transfer);
      WriteWireLine(sink, "------- End of text attachment -------");
    } else if (auto* attachment = dynamic_cast<TAttachment*>(&part)) {
      sink.ReportStatus("Encoding attachment");
      WriteUuXxAttachment(sink, *attachment, message.AttachmentEncoding());
    }
    WriteWireLine(sink, "");
  }
}

void WriteMimeBody(LineSink& sink, TMessage& message, TTransfer transfer) {
  TMessageParts& parts = message.Parts();
  TMIMEBoundary& stack = message.BoundaryStack();
  // In single-part mode there is no preamble, no outer level and no boundary line before a part;
  // multipart parts still open levels.
  const bool singlePart = message.SinglePartMime();
  std::string boundary = TMIMEBoundaryStrings::NewBoundaryText();
  std::optional<int> madeFromBody;
  stack.Clear();
  if (!singlePart) {
    WriteWireLine(sink, "");
    madeFromBody = WritePreamble(sink, message);
    WriteWireLine(sink, "");
    stack.Push(boundary, -1);
  }
  if (madeFromBody) {
    // The part made from the body is written first, right after the opening boundary, though it
    // was appended last; the loop skips its index.
    WriteBoundaryLine(sink, boundary);
    sink.ReportStatus("Encoding text");
    WriteTextPart(sink, static_cast<TText&>(parts.Item(*madeFromBody)), transfer);
    WriteWireLine(sink, "");
  }
  for (int i = 0; i < parts.Count(); ++i) {
    if (madeFromBody && i == *madeFromBody) continue;
    TMessagePart& part = parts.Item(i);
    // A multipart part writes no content; it only opens the level that parts naming it as
    // ParentPart are written into.
    if (StartsWithText(part.ContentType(), "multipart/")) {
      OpenNestedLevel(sink, stack, boundary, part, i);
      continue;
    }
    if (!singlePart) {
      CloseLevelsAbove(sink, stack, boundary, part.ParentPart());
      WriteBoundaryLine(sink, boundary);
    }
    WriteMimePart(sink, part, transfer);
  }
  // Without parts no closing boundary is written, not even the outer one. Otherwise the open
  // levels close innermost first.
  if (parts.Count() == 0) return;
  while (stack.Count() > 0) {
    WriteClosingBoundaryLine(sink, stack.Boundary());
    WriteWireLine(sink, "");
    stack.Pop();
  }
}

}  // namespace mail
