#pragma once
// The one process-wide pseudo-random generator and its two entry points.
// Every draw of the system goes through random() or randomChoice(), or
// through the same draws from a generator an owner gives a learner or an
// environment in its place, so a seeded generator replays a whole run.
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>

#include "mdplab/core/mersenneTwister.hpp"

namespace mdplab::core {

namespace detail {
// The process-wide generator once made (null before): read without the
// guard of a function-local static.
extern constinit std::atomic<MersenneTwister*> processEngine;
MersenneTwister& processGenerator();
// Out of the draws' way: they are inlined into every learner's step.
[[noreturn, gnu::cold]] void throwEmptyChoice();
}  // namespace detail

// The process-wide Mersenne Twister (seeded once from std::random_device):
// what random() and randomChoice() draw from, and what learners and
// environments draw from unless their owner gives them another. Inline:
// every draw asks for it.
inline MersenneTwister& generator() {
  if (MersenneTwister* process = detail::processEngine.load(std::memory_order_acquire)) [[likely]]
    return *process;
  return detail::processGenerator();
}

// Reseeds the process-wide generator (tests, benchmarks and --seed replay
// runs with it).
void seedGenerator(std::uint32_t seed);

// The seed the process-wide generator was last seeded with, so that a run
// seeded from the system can be replayed.
std::uint32_t generatorSeed();

// The two draws take any generator of 32-bit words, so that tests may
// check them against std::mt19937 itself.

// Uniform double in [0, 1) with 53 random bits taken from two words.
template <std::uniform_random_bit_generator Words>
[[gnu::always_inline]] inline double uniformFrom(Words& g) {
  const auto a = static_cast<std::uint32_t>(g()) >> 5;
  const auto b = static_cast<std::uint32_t>(g()) >> 6;
  return (a * 67108864.0 + b) / 9007199254740992.0;
}

// Uniform index in [0, n): the top bit_length(n) bits of one word, drawn again
// until they fall below n. One word at least, also for n == 1.
template <std::uniform_random_bit_generator Words>
[[gnu::always_inline]] inline std::size_t randomIndexFrom(Words& g, std::size_t n) {
  if (n == 0) [[unlikely]]
    detail::throwEmptyChoice();
  const int bits = std::bit_width(n);
  for (;;) {
    const std::size_t word = static_cast<std::uint32_t>(g());
    const std::size_t r = bits >= 32 ? word : (word >> (32 - bits));
    if (r < n) return r;
  }
}

// Inlined: a learner's step draws two or three times.
[[gnu::always_inline]] inline double random() { return uniformFrom(generator()); }
[[gnu::always_inline]] inline std::size_t randomIndex(std::size_t n) { return randomIndexFrom(generator(), n); }

// A uniformly chosen element of a random-access sequence.
template <class Sequence>
decltype(auto) randomChoice(Sequence&& sequence) {
  return sequence[randomIndex(std::size(sequence))];
}

// "A random source": anything that offers a uniform draw in [0, 1).
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual double random() = 0;
};

// The shared generator seen as a random source.
class SharedRandom final : public RandomSource {
 public:
  double random() override { return core::random(); }
};

}  // namespace mdplab::core
