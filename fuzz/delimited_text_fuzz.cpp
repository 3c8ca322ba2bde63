// Any bytes as a CSV/TSV text: the delimiter it is found to have, then its
// records with every delimiter. A record never holds more than its bounds,
// and its text is a piece of the input at or after the one before it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzInput.h"
#include "recipients/DelimitedText.h"

namespace delimited = recipients::delimited;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string found = delimited::DetectDelimiter(text);
  for (const std::string_view delimiter : {std::string_view(found), std::string_view(","), std::string_view("\t"),
                                           std::string_view(";"), std::string_view("\xEF\xBC\x8C")}) {
    if (delimiter.empty()) continue;
    const char* last = text.data();
    size_t line = 0;
    delimited::ForEachRecord(text, delimiter, [&](const delimited::Record& record) {
      fuzz::Require(record.text.data() >= last && record.text.data() + record.text.size() <= text.data() + text.size());
      fuzz::Require(record.line > line);
      fuzz::Require(record.text.size() <= text.size());
      size_t bytes = 0;
      for (const std::string& field : record.fields) {
        fuzz::Require(field.size() <= delimited::kMaxFieldBytes);
        bytes += field.size();
      }
      fuzz::Require(bytes <= delimited::kMaxRecordBytes);
      fuzz::Require(!record.tooLong || record.fields.empty());
      last = record.text.data();
      line = record.line;
      return true;
    });
  }
  return 0;
}
