/*
 * Generates the top-level MIME boundary once per process. A static string holds it;
 * NewBoundaryText fills it on its first call with 34 random digits and letters and plants "=_" at
 * a random position, and Reset empties it so the next call draws again.
 */
#include "mail/MimeBoundary.h"

#include <algorithm>

#include "platform/System.h"

namespace mail {

namespace {

constexpr int kBoundaryLength = 34;

std::string& HeldText() {
  static std::string text;
  return text;
}

// n from 1 to 62 over "0"-"9", "A"-"Z", "a"-"z"; the +1.5 makes the two
// ends half as likely as the rest.
char BoundaryChar(int n) {
  // Out-of-range draws are pinned to the ends; 1 to 10 map to digits, 11 to 36 to capitals, 37 to
  // 62 to small letters.
  n = std::clamp(n, 1, 62);
  if (n <= 10) return static_cast<char>('0' + n - 1);
  if (n <= 36) return static_cast<char>('A' + n - 11);
  return static_cast<char>('a' + n - 37);
}

}  // namespace

char TMIMEBoundaryStrings::RandomBoundaryChar() {
  const double r = platform::System::Random().NextUniform();
  return BoundaryChar(static_cast<int>(r * 61 + 1.5));
}

const std::string& TMIMEBoundaryStrings::NewBoundaryText() {
  std::string& text = HeldText();
  // Later calls return the same text, so every MIME message of the run shares one top-level
  // boundary.
  if (!text.empty()) return text;
  platform::System::Random().SeedFromClock();
  std::string made;
  made.reserve(kBoundaryLength);
  for (int i = 0; i < kBoundaryLength; ++i) made.push_back(RandomBoundaryChar());
  // p lies in 1 to 33, so the pair fills indices p-1 and p, both inside the 34 characters.
  const int p = std::clamp(static_cast<int>(32 * platform::System::Random().NextUniform() + 1.5), 1, kBoundaryLength - 1);
  made[static_cast<std::size_t>(p - 1)] = '=';
  made[static_cast<std::size_t>(p)] = '_';
  text = std::move(made);
  return text;
}

void TMIMEBoundaryStrings::Reset() { HeldText().clear(); }

}  // namespace mail
