/*
 * Keeps the process-wide generator in a function-local static, seeded from std::random_device when
 * first used, and records the seed it last took so that generatorSeed() can report it.
 */
#include "mdplab/core/random.hpp"

#include <stdexcept>

namespace mdplab::core {

namespace {

struct ProcessGenerator {
  std::uint32_t seed = std::random_device{}();
  MersenneTwister engine{seed};
};

ProcessGenerator& processInstance() {
  static ProcessGenerator instance;
  return instance;
}

}  // namespace

constinit std::atomic<MersenneTwister*> detail::processEngine{nullptr};

MersenneTwister& detail::processGenerator() {
  MersenneTwister& engine = processInstance().engine;
  // Published so that later generator() calls skip this function; the release store pairs with the
  // acquire load there.
  processEngine.store(&engine, std::memory_order_release);
  return engine;
}

void detail::throwEmptyChoice() { throw std::out_of_range("Cannot choose from an empty sequence"); }

void seedGenerator(std::uint32_t seed) {
  ProcessGenerator& process = processInstance();
  process.seed = seed;
  process.engine.seed(seed);
}

std::uint32_t generatorSeed() { return processInstance().seed; }

}  // namespace mdplab::core
