#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mail/HeaderEncoding.h"
#include "mail/LineSink.h"
#include "mail/Message.h"

namespace mail {

// The parts after the body of a plain-text message: text parts between
// start and end marker lines, attachments uuencoded or xxencoded.
void WritePlainParts(LineSink& sink, TMessage& message, TTransfer transfer);

// The whole body of a meMIME message, from the empty line after the
// header to the last closing boundary.
void WriteMimeBody(LineSink& sink, TMessage& message, TTransfer transfer);

// A text part's header lines, an empty line and its encoded body. Stores
// the defaults it applies (content type, transfer encoding) in the part.
void WriteTextPart(LineSink& sink, TText& part, TTransfer transfer);

// An attachment's header lines, an empty line and its encoded data, in a
// MIME body. Stores the defaults it applies in the part.
void WriteMimeAttachment(LineSink& sink, TAttachment& part);

// An RFC 2231 parameter with charset and percent-encoded bytes, as one
// "name*=charset''value" or, for a long value, as the numbered pieces
// "name*0*=charset''...", "name*1*=..." (each piece without its ";").
std::vector<std::string> ExtendedParameterLines(std::string_view name, std::string_view charset,
                                                std::string_view value);

// The content type without its charset parameter.
std::string RemoveCharsetParameter(std::string_view contentType);

}  // namespace mail
