#pragma once
// A generator that starts from one fixed internal state, so that everything
// drawn from it is the same in every run.
#include <cstddef>
#include <iterator>
#include "mdplab/core/mersenneTwister.hpp"

#include "mdplab/core/random.hpp"

namespace mdplab::core {

// The system's draws (random(), a uniform index, a uniform choice) on a
// generator of its own.
class GeneratorSource final : public RandomSource {
 public:
  explicit GeneratorSource(const MersenneTwister& engine) : engine(engine) {}

  double random() override { return uniformFrom(engine); }
  std::size_t randomIndex(std::size_t n) { return randomIndexFrom(engine, n); }
  template <class Sequence>
  decltype(auto) choice(Sequence&& sequence) {
    return sequence[randomIndex(std::size(sequence))];
  }

  MersenneTwister engine;
};

// The fixed state: 624 words, the first six and the last three given, and
// the position 624, so that the first draw regenerates the whole block.
MersenneTwister fixedEngine();

class FixedRandom {
 public:
  FixedRandom() : random(fixedEngine()) {}

  GeneratorSource random;
};

}  // namespace mdplab::core
