#pragma once
#include <string>

namespace mail {

// The top-level MIME boundary, generated once and shared by every MIME
// message of the run.
class TMIMEBoundaryStrings {
 public:
  // Generates the text on first use (34 characters with "=_" in it).
  static const std::string& NewBoundaryText();
  // One random boundary character, as drawn for the top-level text.
  static char RandomBoundaryChar();
  // Forgets the held text, as a new run of the program would; for tests.
  static void Reset();
};

}  // namespace mail
