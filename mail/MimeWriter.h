#pragma once
#include <string>
#include <string_view>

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

// The content type without its charset parameter.
std::string RemoveCharsetParameter(std::string_view contentType);

}  // namespace mail
