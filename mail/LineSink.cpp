/*
 * Cuts unbroken base64 into kBase64LineLength-character lines sent through WriteLine, the last
 * possibly shorter; StringSink gathers text in one string, which Take hands over, leaving the sink
 * empty.
 */
#include "mail/LineSink.h"

#include <utility>

#include "mail/Base64.h"

namespace mail {

void LineSink::WriteBase64Lines(std::string_view base64) { WriteBase64Cut(*this, base64); }

void WriteBase64Cut(LineSink& sink, std::string_view base64) {
  for (std::size_t at = 0; at < base64.size(); at += kBase64LineLength) {
    sink.WriteLine(base64.substr(at, kBase64LineLength));
  }
}

void WriteAsBase64(LineSink& sink, std::string_view bytes) { WriteBase64Cut(sink, EncodeBase64(bytes)); }

void StringSink::WriteText(std::string_view bytes) { text_.append(bytes); }

std::string StringSink::Take() { return std::exchange(text_, {}); }

}  // namespace mail
