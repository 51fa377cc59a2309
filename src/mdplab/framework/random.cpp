/*
 * Draws come from one process-wide generator, seeded once from the device, unless a GeneratorScope
 * on the current thread lends its own engine.
 */
#include "mdplab/framework/random.hpp"

namespace framework {

namespace {

struct ProcessGenerator {
  // Declared before engine, so it is set first and can seed it.
  std::uint32_t seed = std::random_device{}();
  std::mt19937 engine{seed};
};

ProcessGenerator& processGenerator() {
  static ProcessGenerator instance;
  return instance;
}

thread_local std::mt19937* lentGenerator = nullptr;

}  // namespace

std::mt19937& generator() {
  if (lentGenerator) return *lentGenerator;
  return processGenerator().engine;
}

void seedGenerator(std::uint32_t seed) {
  ProcessGenerator& process = processGenerator();
  process.seed = seed;
  process.engine.seed(seed);
}

std::uint32_t generatorSeed() { return processGenerator().seed; }

// Scopes nest per thread: each one restores the previous generator when it is destroyed.
GeneratorScope::GeneratorScope(std::mt19937& lent) : previous_(lentGenerator) { lentGenerator = &lent; }

GeneratorScope::~GeneratorScope() { lentGenerator = previous_; }

}  // namespace framework
