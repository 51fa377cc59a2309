/*
 * Checks that ValueIterationAgent gives the same values and report on 2, 3 and 8 threads as on
 * one, bit for bit, over named layouts and open square boards. openGrid builds a board with a
 * start, a +1 exit and a -1 exit. Each case runs one single-threaded agent as the reference, then
 * threaded agents with the same discount, iterations and tolerance.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mdplab/agents/valueIterationAgents.hpp"
#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"

using mdplab::agents::ValueIterationAgent;
using mdplab::gridworld::State;

namespace {

// A side x side open board with exits of both signs: long runs of cells of
// one shape, cut by the exits and the edges.
std::shared_ptr<mdplab::gridworld::Tilescape> openGrid(int side) {
  mdplab::gridworld::Grid grid(side, side);
  grid[0][0] = mdplab::gridworld::Cell("S");
  // For side 37 the +1 exit sits at [36][36] and the -1 exit at [18][12].
  grid[side - 1][static_cast<std::size_t>(side - 1)] = mdplab::gridworld::Cell(1);
  grid[side / 2][static_cast<std::size_t>(side / 3)] = mdplab::gridworld::Cell(-1);
  auto mdp = std::make_shared<mdplab::gridworld::Tilescape>(grid);
  mdp->setNoise(0.2);
  // With noise 0.2 and a living cost of -0.01 per step, values change over many sweeps before they
  // settle.
  mdp->setLivingReward(-0.01);
  return mdp;
}

// Batch sweeps shared by several threads give the values and the report of
// one thread, bit for bit, key order included.
TEST(ThreadedSweeps, EqualTheSingleThreadedOnesBitForBit) {
  struct Case {
    std::string name;
    std::shared_ptr<mdplab::gridworld::Tilescape> mdp;
    int iterations;
    std::optional<double> tolerance;
  };
  const Case cases[] = {
      {"book grid", mdplab::gridworld::makeLayout("BookGrid"), 100, std::nullopt},
      {"maze, to a tolerance", mdplab::gridworld::makeLayout("MazeGrid"), 1000, 1e-8},
      {"open 37x37", openGrid(37), 60, std::nullopt},
      {"open 120x120, to a tolerance", openGrid(120), 500, 1e-4},
      {"open 300x300: many chunks of states per sweep", openGrid(300), 40, 1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference run: one thread, discount 0.95, the case's iterations and tolerance.
    const ValueIterationAgent<State> one(c.mdp, 0.95, c.iterations, {.tolerance = c.tolerance, .threads = 1});
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const ValueIterationAgent<State> many(c.mdp, 0.95, c.iterations, {.tolerance = c.tolerance, .threads = threads});
      EXPECT_EQ(many.report().iterations, one.report().iterations);
      EXPECT_EQ(many.report().converged, one.report().converged);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(many.report().residual),
                std::bit_cast<std::uint64_t>(one.report().residual));
      ASSERT_EQ(many.values.size(), one.values.size());
      // Walks the reference map alongside, so the states must also come out in the same order.
      auto expected = one.values.begin();
      for (const auto& [state, value] : many.values) {
        EXPECT_EQ(state, expected->first);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected->second)) << state;
        ++expected;
      }
    }
  }
}

}  // namespace
