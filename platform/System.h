#pragma once
#include "platform/CodePage.h"
#include "platform/LocalClock.h"
#include "platform/LocaleId.h"
#include "platform/RandomSource.h"

namespace platform {

// What the operating system tells the program once, at start-up: the
// language, the ANSI code page chosen from it, the clock and the random
// source. The core reads them from here; tests replace them with a
// ScopedSystem.
class System {
 public:
  static LocaleId Language();
  static const CodePage& AnsiCodePage();
  static const LocalClock& Clock();
  static RandomSource& Random();

  // Called once by the program's start-up: the locale's language, or
  // Simplified Chinese where the program has no code page for it.
  static void InitFromEnvironment();
};

// Replaces the language (and with it the code page), and optionally the
// clock and the random source, for as long as it lives.
class ScopedSystem {
 public:
  explicit ScopedSystem(LocaleId language, const LocalClock* clock = nullptr, RandomSource* random = nullptr);
  ~ScopedSystem();
  ScopedSystem(const ScopedSystem&) = delete;
  ScopedSystem& operator=(const ScopedSystem&) = delete;

  static LocaleId SimplifiedChinese() { return {LocaleId::kChinese, LocaleId::kSubChineseSimplified}; }

 private:
  LocaleId savedLanguage_;
  const LocalClock* savedClock_;
  RandomSource* savedRandom_;
};

}  // namespace platform
