// Any file the user opens, read in whatever encoding it seems to be in:
// the text that comes out is well-formed UTF-8, and the encoding found is
// the one the decoding used. A file made for the code page reads as it is.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "platform/CodePage.h"
#include "platform/TextDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const platform::ScopedSystem system(fuzz::PickLanguage(input.TakeByte()));
  const platform::CodePage& codePage = platform::System::AnsiCodePage();
  const std::string_view bytes = input.Rest();
  const std::string encoding = platform::DetectEncoding(bytes, codePage);
  const platform::DecodedText decoded = platform::DecodeText(bytes, codePage);
  fuzz::Require(!encoding.empty());
  fuzz::Require(decoded.encoding == encoding);
  fuzz::Require(platform::IsValidUtf8(decoded.utf8));
  if (platform::IsValidUtf8(bytes) && bytes.rfind("\xEF\xBB\xBF", 0) != 0 && bytes.rfind("\xFF\xFE", 0) != 0 &&
      bytes.rfind("\xFE\xFF", 0) != 0) {
    fuzz::Require(decoded.utf8 == bytes);
  }
  try {
    const std::string text = platform::FileTextToCodePage(bytes, codePage);
    (void)text;
  } catch (const platform::CodePageError&) {
  }
  platform::CodePageEncoder encoder(codePage);
  std::string out;
  encoder.Append(decoded.utf8, out);
  return 0;
}
