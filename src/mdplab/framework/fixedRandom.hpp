#pragma once
// A generator that starts from one fixed internal state, so that everything
// drawn from it is the same in every run.
#include <cstddef>
#include <iterator>
#include <random>

#include "mdplab/framework/random.hpp"

namespace framework {

// The system's draws (random(), a uniform index, a uniform choice) on a
// generator of its own.
class GeneratorSource final : public RandomSource {
 public:
  explicit GeneratorSource(const std::mt19937& engine) : engine(engine) {}

  double random() override { return uniformFrom(engine); }
  std::size_t randomIndex(std::size_t n) { return randomIndexFrom(engine, n); }
  template <class Sequence>
  decltype(auto) choice(Sequence&& sequence) {
    return sequence[randomIndex(std::size(sequence))];
  }

  std::mt19937 engine;
};

// The fixed state: 624 words, the first six and the last three given, and
// the position 624, so that the first draw regenerates the whole block.
std::mt19937 fixedEngine();

class FixedRandom {
 public:
  FixedRandom() : random(fixedEngine()) {}

  GeneratorSource random;
};

}  // namespace framework
