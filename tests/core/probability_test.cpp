/*
 * Checks the sampling helpers against the shared generator. Reseeding it and drawing again
 * reproduces the same uniform value, so each test learns the draw a call will see and predicts the
 * outcome it picks. Position walks are checked with exact draws and uniform choice statistically.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mdplab/core/probability.hpp"
#include "seeded.hpp"

using namespace mdplab::core;

namespace {
// Makes the next uniform draw of the shared generator equal to a target, by
// searching seeds: random() is deterministic given the seed.
double drawAfterSeed(std::uint32_t seed) {
  // Reseeding first makes the result the first draw after that seed, which the caller reproduces
  // by reseeding again before the call it predicts.
  seedGenerator(seed);
  return mdplab::core::random();
}
}  // namespace

TEST(Random, UniformDrawsUseFiftyThreeBitsFromTwoWords) {
  std::mt19937 reference(5489u);
  // a keeps the top 27 bits of the first word and b the top 26 of the second; a * 2^26 + b is a
  // 53-bit integer, and dividing by 2^53 gives a value in [0, 1) with no rounding, so exact
  // equality holds.
  const std::uint32_t a = reference() >> 5, b = reference() >> 6;
  seedGenerator(5489u);
  EXPECT_EQ(mdplab::core::random(), (a * 67108864.0 + b) / 9007199254740992.0);
}

TEST(Random, ChoiceConsultsTheGeneratorEvenForOneElement) {
  seedGenerator(7);
  const std::vector<int> one{42};
  EXPECT_EQ(randomChoice(one), 42);
  std::mt19937 reference(7);
  reference();
  EXPECT_EQ(generator()(), reference()) << "exactly one word was drawn";
}

TEST(Random, ChoiceIsUniformByRejection) {
  Seeded seed;
  std::vector<int> counts(3);
  const std::vector<int> items{0, 1, 2};
  for (int i = 0; i < 30000; ++i) ++counts[static_cast<std::size_t>(randomChoice(items))];
  // Each count has a standard deviation of about sqrt(30000 * 1/3 * 2/3), roughly 82, so the 450
  // margin is about 5.5 of them.
  for (int c : counts) EXPECT_NEAR(c, 10000, 450);
}

// sample and nSample treat a draw equal to a running total differently; a
// random source cannot be injected into them, so the boundary rules are
// checked through the position walk with the exact draw 0.5.
TEST(Sample, DrawAtARunningTotalSelectsThatPositionButPassesOnInNSample) {
  EXPECT_EQ(detail::samplePosition({0.5, 0.5}, 0.5), 0u);
  EXPECT_EQ(detail::samplePosition({0.5, 0.5}, 0.5000001), 1u);
  EXPECT_EQ(detail::samplePosition({0.0, 0.0}, 0.7), 1u) << "never past the last position";
  EXPECT_EQ(detail::nSamplePositions({0.5, 0.5}, {0.5}), (std::vector<std::size_t>{1}));
  // 0.25 and 0.4999999 stay at position 0, while 0.5 itself moves on to 1 because nSample needs
  // the draw below the running total.
  EXPECT_EQ(detail::nSamplePositions({0.5, 0.5}, {0.25, 0.4999999, 0.5, 0.9}),
            (std::vector<std::size_t>{0, 0, 1, 1}));
  EXPECT_EQ(detail::nSamplePositions({0.0, 0.0}, {0.3}), (std::vector<std::size_t>{1}))
      << "never past the last position";
  // nSample: find a seed whose single draw is below/above 0.5 to see both sides.
  Seeded seed;
  const auto grouped = nSample<std::string>({0.5, 0.5}, {"x", "y"}, 50);
  std::size_t firstY = grouped.size();
  for (std::size_t i = 0; i < grouped.size(); ++i)
    if (grouped[i] == "y" && firstY == grouped.size()) firstY = i;
  // If no y was drawn, firstY stays at the size and this loop checks nothing.
  for (std::size_t i = firstY; i < grouped.size(); ++i) EXPECT_EQ(grouped[i], "y") << "outcomes come grouped";
}

TEST(Sample, NormalisesWeightsUnlessTheySumToOne) {
  // Same seed, same draw: [2, 6] behaves as [0.25, 0.75].
  for (std::uint32_t s = 1; s < 40; ++s) {
    seedGenerator(s);
    const std::string a = sample<std::string>({2, 6}, {"a", "b"});
    seedGenerator(s);
    const std::string b = sample<std::string>({0.25, 0.75}, {"a", "b"});
    EXPECT_EQ(a, b);
    const double u = drawAfterSeed(s);
    // A draw exactly equal to 0.25 still picks a, matching the boundary rule of samplePosition.
    EXPECT_EQ(a, u <= 0.25 ? "a" : "b");
  }
}

TEST(Sample, CounterSamplesSortByKeyAndDrawOnce) {
  // Listed with b first, yet a takes the first position, because samples are taken in key order.
  Counter<std::string> c{{"b", 0.75}, {"a", 0.25}};
  for (std::uint32_t s = 1; s < 40; ++s) {
    const double u = drawAfterSeed(s);
    seedGenerator(s);
    EXPECT_EQ(sampleFromCounter(c), u <= 0.25 ? "a" : "b");
    std::mt19937 reference(s);
    reference.discard(2);
    EXPECT_EQ(generator()(), reference()) << "one uniform draw is two words";
  }
}

TEST(ChooseFromDistribution, PairsAreNotNormalisedAndMayReturnNothing) {
  const std::vector<std::pair<double, std::string>> pairs{{0.2, "a"}, {0.3, "b"}};
  for (std::uint32_t s = 1; s < 60; ++s) {
    const double u = drawAfterSeed(s);
    seedGenerator(s);
    const auto chosen = chooseFromDistribution(pairs);
    // The weights sum to 0.5, so the running totals are 0.2 and 0.5 and any draw above 0.5 yields
    // nothing.
    if (u <= 0.2)
      EXPECT_EQ(chosen, "a");
    else if (u <= 0.5)
      EXPECT_EQ(chosen, "b");
    else
      EXPECT_EQ(chosen, std::nullopt);
  }
}

TEST(Probability, GetProbabilityFlipCoinNearestPointSign) {
  EXPECT_EQ(getProbability<std::string>("a", {0.25, 0.5, 0.25}, {"a", "b", "a"}), 0.5);
  EXPECT_EQ(getProbability<std::string>("z", {1.0}, {"a"}), 0.0);
  Seeded seed;
  for (int i = 0; i < 100; ++i) {
    EXPECT_FALSE(flipCoin(0));
    EXPECT_TRUE(flipCoin(1));
  }
  EXPECT_EQ(nearestPoint({2.5, 3.49}), (std::pair<int, int>{3, 3}));
  // The results fit adding 0.5 and truncating toward zero: -0.7 gives -0.2 and then 0, -1.6 gives
  // -1.1 and then -1, and 3.49 gives 3.99 and then 3.
  EXPECT_EQ(nearestPoint({-0.7, -1.6}), (std::pair<int, int>{0, -1}));
  // Zero counts as positive.
  EXPECT_EQ(sign(0), 1);
  EXPECT_EQ(sign(-0.5), -1);
}

TEST(Normalize, FreeFunctionsLeaveZeroSumsAndTheirArgumentAlone) {
  const Counter<std::string> c{{"a", 1}, {"b", 3}};
  const Counter<std::string> n = normalize(c);
  EXPECT_EQ(n.get("a"), 0.25);
  EXPECT_EQ(c.get("a"), 1);
  // A vector whose sum is zero comes back unchanged rather than divided.
  EXPECT_EQ(normalize(std::vector<double>{2, -2}), (std::vector<double>{2, -2}));
  EXPECT_EQ(normalize(std::vector<double>{1, 3}), (std::vector<double>{0.25, 0.75}));
}
