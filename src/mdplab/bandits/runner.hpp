#pragma once
// The testbed's runner: many independent runs of one agent, each on a
// testbed and a stream of its own, the stream seeded from the seed and the
// run's index (runSeed). The runs are shared among threads in blocks of a
// fixed size and their sums added up block by block in the blocks' order,
// so the results are the same, to the last bit, for any number of threads.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "mdplab/bandits/agentSettings.hpp"
#include "mdplab/bandits/testbed.hpp"

namespace mdplab::bandits {

struct RunPlan {
  int runs = 2000;
  int steps = 1000;
  std::uint32_t seed = 0;
  // Threads to run on; 0: one per hardware thread.
  int threads = 1;
};

// Per step, sums over the runs: enough for the mean and its interval at
// every step without keeping every run's every reward. Per run, its means
// over all its steps.
struct TestbedCurves {
  int runs = 0;
  int steps = 0;
  std::vector<double> rewardSums;     // per step: the rewards' sum over the runs
  std::vector<double> rewardSquares;  // per step: their squares' sum
  std::vector<double> optimalCounts;  // per step: the runs whose arm was an optimal one
  std::vector<double> runRewards;     // per run: its mean reward over its steps
  std::vector<double> runOptimal;     // per run: its share of steps on an optimal arm

  // Per step: the mean reward over the runs, and the share of runs on an optimal arm.
  std::vector<double> averageReward() const;
  std::vector<double> optimalShare() const;
};

// Thrown when the stop check said stop; the runs are abandoned.
struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("the testbed's runs were stopped") {}
};

// Asked every so many steps on the calling thread only (a binding's check
// for Ctrl-C must run there); true stops every thread's runs.
using StopCheck = std::function<bool()>;

// Settings checked first: std::invalid_argument naming what is out of range.
TestbedCurves runTestbed(const TestbedSettings& testbed, const AgentSettings& agent, const RunPlan& plan,
                         const StopCheck& stop = {});

// std::invalid_argument unless the plan and the pairing of agent and arms hold.
void checkRun(const TestbedSettings& testbed, const AgentSettings& agent, const RunPlan& plan);

}  // namespace mdplab::bandits
