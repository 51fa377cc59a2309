// A lent generator: draws inside a scope take their words from it, the
// process-wide generator keeps its place, and scopes restore what they found.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "mdplab/core/random.hpp"

namespace mdplab::core {
namespace {

TEST(GeneratorScope, DrawsFromTheLentGeneratorAndRestoresTheProcessOne) {
  seedGenerator(7);
  EXPECT_EQ(generatorSeed(), 7u);
  std::mt19937 reference(7);
  const double first = uniformFrom(reference);
  MersenneTwister own(99), inner(3);
  std::mt19937 ownReference(99), innerReference(3);
  {
    GeneratorScope scope(own);
    EXPECT_EQ(random(), uniformFrom(ownReference));
    {
      GeneratorScope nested(inner);
      EXPECT_EQ(randomIndex(1000), randomIndexFrom(innerReference, 1000));
    }
    EXPECT_EQ(random(), uniformFrom(ownReference));
  }
  // The process-wide generator was not drawn from inside the scopes.
  EXPECT_EQ(random(), first);
}

TEST(GeneratorScope, IsPerThread) {
  seedGenerator(11);
  MersenneTwister own(5);
  GeneratorScope scope(own);
  double other = 0;
  std::thread([&] { other = random(); }).join();
  std::mt19937 reference(11);
  EXPECT_EQ(other, uniformFrom(reference));
}

}  // namespace
}  // namespace mdplab::core
