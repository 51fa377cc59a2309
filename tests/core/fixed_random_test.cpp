/*
 * Checks FixedRandom, which carries its own random source whose engine starts from a fixed state
 * rather than a seed. The checks read that state through the engine's text form, pin the first
 * draws, show two sources drawing alike past a regeneration, and show that drawing from one leaves
 * the shared generator's sequence alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "mdplab/core/fixedRandom.hpp"

using mdplab::core::FixedRandom;

namespace {
// Writes the engine's text form and reads it back as whitespace-separated numbers.
std::vector<std::uint32_t> stateWords(const mdplab::core::MersenneTwister& engine) {
  std::stringstream text;
  text << engine;
  std::vector<std::uint32_t> words;
  for (std::uint32_t word; text >> word;) words.push_back(word);
  return words;
}
}  // namespace

TEST(FixedRandom, StartsFromTheFixedStateAtPosition624) {
  const FixedRandom fixed;
  const std::vector<std::uint32_t> words = stateWords(fixed.random.engine);
  ASSERT_EQ(words.size(), 625u);  // the 624 words, then the position
  const std::vector<std::uint32_t> first(words.begin(), words.begin() + 6);
  // The three state words just before the position.
  const std::vector<std::uint32_t> last(words.end() - 4, words.end() - 1);
  EXPECT_EQ(first, (std::vector<std::uint32_t>{2147483648u, 507801126u, 683453281u, 310439348u, 2597246090u,
                                               2209084787u}));
  EXPECT_EQ(last, (std::vector<std::uint32_t>{230984053u, 719791226u, 2718891946u}));
  // Position 624 means the first draw regenerates the whole block before returning.
  EXPECT_EQ(words.back(), 624u);
}

// Pins the first draws: any change of the fixed state shows here.
TEST(FixedRandom, FirstDrawsArePinned) {
  FixedRandom fixed;
  const std::array<double, 3> reals = {fixed.random.random(), fixed.random.random(), fixed.random.random()};
  const std::vector<std::string> letters = {"a", "b", "c", "d", "e", "f", "g"};
  std::string chosen;
  for (int i = 0; i < 8; ++i) chosen += fixed.random.choice(letters);

  EXPECT_EQ(reals[0], 0.32616047762515366);
  EXPECT_EQ(reals[1], 0.669870956340093);
  EXPECT_EQ(reals[2], 0.6478589209238638);
  EXPECT_EQ(chosen, "bbfcgfae");
}

TEST(FixedRandom, TwoSourcesGiveTheSameDraws) {
  FixedRandom a;
  FixedRandom b;
  for (int i = 0; i < 2000; ++i) {  // past a regeneration of the 624 words
    ASSERT_EQ(a.random.random(), b.random.random()) << "draw " << i;
    ASSERT_EQ(a.random.randomIndex(1000), b.random.randomIndex(1000)) << "draw " << i;
  }
}

TEST(FixedRandom, LeavesTheSharedGeneratorAlone) {
  mdplab::core::seedGenerator(7);
  const double expected = mdplab::core::random();
  mdplab::core::seedGenerator(7);
  FixedRandom fixed;
  // Drawing from the fixed source between reseeding and reading must not move the shared
  // generator.
  fixed.random.random();
  EXPECT_EQ(mdplab::core::random(), expected);
}

TEST(FixedRandom, IsARandomSource) {
  FixedRandom fixed;
  FixedRandom twin;
  // Drawn through the RandomSource base, it still matches a fresh twin's first draw and lies in
  // [0, 1).
  mdplab::core::RandomSource& source = fixed.random;
  const double draw = source.random();
  EXPECT_EQ(draw, twin.random.random());
  EXPECT_GE(draw, 0.0);
  EXPECT_LT(draw, 1.0);
}
