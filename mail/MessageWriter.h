#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mail/LineSink.h"
#include "mail/MailDate.h"
#include "mail/Message.h"

namespace mail {

// Everything between an accepted DATA and the closing "." line: the
// header lines, an empty line and the body. Every line the writer emits is
// dot-stuffed here, so the SMTP client must not stuff again.
void WriteMessage(LineSink& sink, TMessage& message, bool headersOnly);

// Composes the header, then writes LastGeneratedHeaders as one block.
void WriteHeaderSection(LineSink& sink, TMessage& message);

// The empty line that ends the header, then the body in the layout that
// the message's Encoding chooses.
void WriteBodySection(LineSink& sink, TMessage& message);

// Writes the lines, each one that begins with "." with another "." in front.
void WriteStuffedBody(LineSink& sink, const std::vector<std::string>& lines);

// Writes one line as it must reach the wire: stuffed when it begins with
// ".", and split into separate lines at any CR or LF byte it holds, so
// that no byte sequence in a field can end the DATA section early.
void WriteWireLine(LineSink& sink, std::string_view line);

}  // namespace mail
