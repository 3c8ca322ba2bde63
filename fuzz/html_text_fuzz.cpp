// Any bytes as an HTML body: its plain text must come back whole-charactered
// UTF-8, bounded in size by the body's, without a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "campaign/HtmlText.h"
#include "platform/TextDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string html(reinterpret_cast<const char*>(data), size);
  const std::string text = campaign::PlainTextOfHtml(html);
  fuzz::Require(platform::IsValidUtf8(text));
  // A byte that is not UTF-8 becomes the three of U+FFFD; nothing else
  // grows: a reference or a tag is never shorter than what it gives.
  fuzz::Require(text.size() <= 3 * html.size());
  return 0;
}
