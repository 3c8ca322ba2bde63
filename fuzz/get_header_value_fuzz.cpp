// A header list made of any lines: reading, setting and removing a header
// by any name. After a set, no line may hold a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "mail/HeaderList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  platform::ScopedSystem system(fuzz::PickLanguage(input.TakeByte()));
  const std::string_view name = input.TakeField();
  const std::string_view value = input.TakeField();
  mail::THeaderList headers;
  std::string_view rest = input.Rest();
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    headers.Add(std::string(rest.substr(0, end)));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  (void)headers.GetHeaderValue(name);
  const int found = headers.IndexOfHeader(name);
  const int index = found >= 0 ? found : headers.Count();
  headers.SetHeaderValue(name, value);
  for (int i = index; !value.empty() && i < headers.Count(); ++i) {
    const std::string& line = headers.Line(i);
    if (i > index && (line.empty() || (line[0] != ' ' && line[0] != '\t'))) break;
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  (void)headers.GetHeaderValue(name);
  headers.SetHeaderValue(name, "");
  return 0;
}
