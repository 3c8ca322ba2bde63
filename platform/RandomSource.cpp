/*
 * Draws doubles in [0, 1) from a 64-bit Mersenne Twister, reseeded on request from the two clocks'
 * readings combined by XOR.
 */
#include "platform/RandomSource.h"

#include <chrono>

namespace platform {

void SystemRandom::SeedFromClock() {
  engine_.seed(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

double SystemRandom::NextUniform() {
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
}

}  // namespace platform
