/*
 * Holds the process-wide language, clock and random source in one function-local static State. The
 * accessors fall back to lazily built system defaults when no override is set, and ScopedSystem
 * swaps values in and restores them on destruction.
 */
#include "platform/System.h"

namespace platform {

namespace {

struct State {
  LocaleId language{};
  // Null means the system default. ScopedSystem only stores the pointer it is given and never
  // deletes it.
  const LocalClock* clock = nullptr;
  RandomSource* random = nullptr;
};

State& Current() {
  static State state;
  return state;
}

const SystemClock& DefaultClock() {
  static const SystemClock clock;
  return clock;
}

SystemRandom& DefaultRandom() {
  static SystemRandom random;
  return random;
}

}  // namespace

LocaleId System::Language() { return Current().language; }

const CodePage& System::AnsiCodePage() { return CodePage::ForLanguage(Current().language); }

const LocalClock& System::Clock() {
  const LocalClock* clock = Current().clock;
  return clock != nullptr ? *clock : DefaultClock();
}

RandomSource& System::Random() {
  RandomSource* random = Current().random;
  return random != nullptr ? *random : DefaultRandom();
}

void System::InitFromEnvironment() { Current().language = ProgramLanguage(LocaleIdFromEnvironment()); }

ScopedSystem::ScopedSystem(LocaleId language, const LocalClock* clock, RandomSource* random)
    : savedLanguage_(Current().language), savedClock_(Current().clock), savedRandom_(Current().random) {
  Current().language = language;
  // A null clock or random source leaves the current override in place, while the language is
  // always replaced.
  if (clock != nullptr) Current().clock = clock;
  if (random != nullptr) Current().random = random;
}

ScopedSystem::~ScopedSystem() {
  Current().language = savedLanguage_;
  Current().clock = savedClock_;
  Current().random = savedRandom_;
}

}  // namespace platform
