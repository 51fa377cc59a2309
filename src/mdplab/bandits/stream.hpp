#pragma once
// A run's own random stream: every draw of one run of the testbed (its
// arms' true values, its rewards, its agent's choices) comes from it, so a
// run depends only on the seed and its index, never on which thread ran it.
#include <cstddef>
#include <cstdint>
#include <random>

#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/core/random.hpp"

namespace mdplab::bandits {

// The generator's 32-bit seed of the run with this index under the
// testbed's seed: the two mixed by SplitMix64's finaliser, so that
// neighbouring seeds and runs start far apart.
constexpr std::uint32_t runSeed(std::uint32_t seed, std::uint64_t run) {
  std::uint64_t z = (std::uint64_t{seed} << 32 ^ run) + 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

class Stream {
 public:
  explicit Stream(std::uint32_t seed) : engine_(seed) {}

  // Uniform in [0, 1).
  double uniform() { return core::uniformFrom(engine_); }
  // Uniform in {0, ..., n - 1}.
  std::size_t index(std::size_t n) { return core::randomIndexFrom(engine_, n); }
  // Normal with this mean and standard deviation.
  double normal(double mean, double deviation) {
    return normal_(engine_, std::normal_distribution<double>::param_type(mean, deviation));
  }
  // Beta(a, b), as X / (X + Y) of two Gamma draws.
  double beta(double a, double b) {
    using Shape = std::gamma_distribution<double>::param_type;
    const double x = gamma_(engine_, Shape(a, 1.0));
    const double y = gamma_(engine_, Shape(b, 1.0));
    return x / (x + y);
  }

 private:
  core::MersenneTwister engine_;
  std::normal_distribution<double> normal_;
  std::gamma_distribution<double> gamma_;
};

}  // namespace mdplab::bandits
