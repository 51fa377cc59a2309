// The process-wide generator: seeded, it draws as the standard Mersenne
// Twister seeded alike, and every thread draws from the same one.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "mdplab/core/random.hpp"

namespace mdplab::core {
namespace {

TEST(ProcessGenerator, DrawsAsTheStandardMersenneTwisterSeededAlike) {
  seedGenerator(7);
  EXPECT_EQ(generatorSeed(), 7u);
  std::mt19937 reference(7);
  EXPECT_EQ(random(), uniformFrom(reference));
  EXPECT_EQ(randomIndex(1000), randomIndexFrom(reference, 1000));
  EXPECT_EQ(&generator(), &generator());
}

TEST(ProcessGenerator, IsSharedByEveryThread) {
  seedGenerator(11);
  std::mt19937 reference(11);
  double other = 0;
  std::thread([&] { other = random(); }).join();
  EXPECT_EQ(other, uniformFrom(reference));
  EXPECT_EQ(random(), uniformFrom(reference));
}

}  // namespace
}  // namespace mdplab::core
