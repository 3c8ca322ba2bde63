#pragma once
#include <cstdint>
#include <random>

namespace platform {

// Uniform numbers in [0, 1) for MIME boundaries. The system one is seeded
// from the clock; tests install a scripted one.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void SeedFromClock() = 0;
  virtual double NextUniform() = 0;
};

class SystemRandom : public RandomSource {
 public:
  void SeedFromClock() override;
  double NextUniform() override;

 private:
  std::mt19937_64 engine_{0};
};

}  // namespace platform
