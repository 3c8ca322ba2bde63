#include "campaign/MailToken.h"

namespace campaign {

std::string ReplaceMailToken(std::string_view body, std::string_view address) {
  std::string result;
  result.reserve(body.size());
  std::size_t from = 0;
  for (std::size_t at = body.find(kMailToken); at != std::string_view::npos; at = body.find(kMailToken, from)) {
    result.append(body, from, at - from);
    result.append(address);
    from = at + kMailToken.size();
  }
  result.append(body, from);
  return result;
}

}  // namespace campaign
