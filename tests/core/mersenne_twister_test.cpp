// The system's Mersenne Twister gives std::mt19937's words, seed for seed,
// across many regenerations of its block, and shares its text form.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mdplab/core/mersenneTwister.hpp"

namespace mdplab::core {
namespace {

TEST(MersenneTwister, GivesTheWordsOfTheStandardEngine) {
  for (std::uint32_t seed : {5489u, 0u, 1u, 7u, 0xffffffffu, 2718281828u}) {
    MersenneTwister ours(seed);
    std::mt19937 reference(seed);
    for (int i = 0; i < 10 * 624 + 17; ++i) ASSERT_EQ(ours(), reference()) << "seed " << seed << ", word " << i;
  }
  MersenneTwister unseeded;
  std::mt19937 unseededReference;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(unseeded(), unseededReference()) << "word " << i;
}

// Both widths of the block pass, whichever the engine takes on this machine.
TEST(MersenneTwister, FourAndEightLanesTwistTheSameBlocks) {
  std::vector<bool> widths{false};
  if (detail::hasEightLanes()) widths.push_back(true);
  for (bool eight : widths) {
    std::mt19937 reference(2024);
    std::array<std::uint32_t, 624> state{}, tempered{};
    state[0] = 2024;
    for (std::uint32_t i = 1; i < 624; ++i) state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    for (int block = 0; block < 5; ++block) {
      detail::twistAndTemperBlock(state.data(), tempered.data(), eight);
      for (std::uint32_t word : tempered) ASSERT_EQ(word, reference()) << (eight ? "eight" : "four") << " lanes";
    }
  }
}

TEST(MersenneTwister, SeedDiscardAndEqualityFollowTheWords) {
  MersenneTwister a(3), b(3);
  std::mt19937 reference(3);
  a.discard(1000);
  reference.discard(1000);
  EXPECT_EQ(a(), reference());
  EXPECT_FALSE(a == b);
  b.discard(1001);
  EXPECT_TRUE(a == b);
  a.seed(3);
  EXPECT_TRUE(a == MersenneTwister(3));
}

// The text form is the standard engine's, both ways, mid-block included.
TEST(MersenneTwister, TextFormIsTheStandardEnginesBothWays) {
  std::mt19937 reference(11);
  reference.discard(700);  // into the second block
  MersenneTwister ours(11);
  ours.discard(700);
  std::ostringstream oursText, referenceText;
  oursText << ours;
  referenceText << reference;
  EXPECT_EQ(oursText.str(), referenceText.str());

  MersenneTwister read;
  std::istringstream(referenceText.str()) >> read;
  EXPECT_TRUE(read == ours);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(read(), reference()) << "word " << i;
}

TEST(MersenneTwister, RefusesAPlaceBeyondTheBlock) {
  std::ostringstream text;
  text << MersenneTwister(5);
  std::string form = text.str();
  form.replace(form.rfind(' ') + 1, std::string::npos, "625");
  MersenneTwister engine(9);
  std::istringstream in(form);
  in >> engine;
  EXPECT_TRUE(in.fail());
  EXPECT_TRUE(engine == MersenneTwister(9)) << "a refused state leaves the engine as it was";
}

}  // namespace
}  // namespace mdplab::core
