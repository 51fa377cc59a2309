#pragma once
// Seeds the process-wide generator for one test and prints the seed when the
// test fails, so a failing run can be replayed.
#include <gtest/gtest.h>

#include <cstdint>

#include "mdplab/core/random.hpp"

class Seeded {
 public:
  explicit Seeded(std::uint32_t seed = 20261216) : seed_(seed), trace_(__FILE__, __LINE__, "generator seed " + std::to_string(seed)) {
    mdplab::core::seedGenerator(seed);
  }
  std::uint32_t seed() const { return seed_; }

 private:
  std::uint32_t seed_;
  testing::ScopedTrace trace_;
};

// A random source that replays fixed draws, for tests that pin an outcome.
#include <deque>
class ScriptedRandom final : public mdplab::core::RandomSource {
 public:
  ScriptedRandom(std::initializer_list<double> draws) : draws_(draws) {}
  double random() override {
    if (draws_.empty()) throw std::logic_error("ScriptedRandom: no draws left");
    const double d = draws_.front();
    draws_.pop_front();
    return d;
  }

 private:
  std::deque<double> draws_;
};
