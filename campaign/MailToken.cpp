/*
 * Replaces each occurrence of the mail token in a body with an address, in one left-to-right scan.
 */
#include "campaign/MailToken.h"

namespace campaign {

namespace {

std::string ReplaceToken(std::string_view body, std::string_view token, std::string_view value) {
  std::string result;
  result.reserve(body.size());
  std::size_t from = 0;
  // Each search resumes in the body past the last match, never in the result, so matches never
  // overlap.
  for (std::size_t at = body.find(token); at != std::string_view::npos; at = body.find(token, from)) {
    result.append(body, from, at - from);
    result.append(value);
    from = at + token.size();
  }
  result.append(body, from);
  return result;
}

}  // namespace

std::string ReplaceMailToken(std::string_view body, std::string_view address) {
  return ReplaceToken(body, kMailToken, address);
}

}  // namespace campaign
