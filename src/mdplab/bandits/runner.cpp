/*
 * Runs the testbed's runs in blocks of kBlockRuns, handing blocks to the calling thread and any
 * helper threads through an atomic counter. Each run writes its per-run means straight into its
 * own slot of the output and its per-step sums into its block's own StepSums. A finished block is
 * parked under a mutex, and the unbroken prefix of finished blocks is added into the totals in
 * block order, so the floating-point sums do not depend on which thread ran what. One StopSignal,
 * raised by the caller's check or by a failure, stops every thread; the first exception is kept
 * and rethrown after all threads have joined.
 */
#include "mdplab/bandits/runner.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "mdplab/bandits/epsilonGreedy.hpp"
#include "mdplab/bandits/gradientBandit.hpp"
#include "mdplab/bandits/stream.hpp"
#include "mdplab/bandits/thompsonSampling.hpp"
#include "mdplab/bandits/upperConfidenceBound.hpp"

namespace mdplab::bandits {

// The agent of each kind of settings (declared only, for
// decltype; outside the unnamed namespace, where they would be unused statics).
namespace dispatch {
// Only the return types are used: decltype maps the settings type held by the AgentSettings
// variant to the agent class runOne builds.
EpsilonGreedy agentOf(const EpsilonGreedySettings&);
UpperConfidenceBound agentOf(const UcbSettings&);
GradientBandit agentOf(const GradientSettings&);
ThompsonGaussian agentOf(const ThompsonGaussianSettings&);
ThompsonBernoulli agentOf(const ThompsonBernoulliSettings&);
}  // namespace dispatch

namespace {

// Runs per block: the unit a thread takes and the unit of the ordered sums.
constexpr std::size_t kBlockRuns = 16;
// Steps between two looks at the stop flag and the caller's check.
constexpr std::size_t kPollSteps = 1024;

// Per-step sums, one per block and one for the totals; add expects both to have the same step
// count, which holds since each is built from the plan's steps.
struct StepSums {
  explicit StepSums(std::size_t steps) : rewards(steps, 0.0), squares(steps, 0.0), optimal(steps, 0.0) {}
  std::vector<double> rewards, squares, optimal;

  void add(const StepSums& other) {
    for (std::size_t step = 0; step < rewards.size(); ++step) {
      rewards[step] += other.rewards[step];
      squares[step] += other.squares[step];
      optimal[step] += other.optimal[step];
    }
  }
};

// The stop flag every thread reads, and the caller's check, asked on its thread only.
class StopSignal {
 public:
  // The check is held by reference, so it must outlive the signal; caller_ is the thread that
  // built the signal, the only one that ever calls the check.
  explicit StopSignal(const StopCheck& check) : check_(check), caller_(std::this_thread::get_id()) {}

  // Relaxed loads and stores are enough because the flag carries no data; the results are read
  // only after every helper has been joined.
  bool operator()() {
    if (flag_.load(std::memory_order_relaxed)) return true;
    if (check_ && std::this_thread::get_id() == caller_ && check_()) raise();
    return flag_.load(std::memory_order_relaxed);
  }
  void raise() { flag_.store(true, std::memory_order_relaxed); }
  bool raised() const { return flag_.load(std::memory_order_relaxed); }

 private:
  const StopCheck& check_;
  std::thread::id caller_;
  std::atomic<bool> flag_{false};
};

// One run into the block's sums; false when stopped.
template <class Agent, class Settings>
bool runOne(const TestbedSettings& bedSettings, const Settings& agentSettings, std::uint32_t seed, std::size_t run,
            StepSums& sums, double& meanReward, double& optimalShare, StopSignal& stop) {
  // The run's testbed draws its true values from the run's stream before the agent draws anything,
  // so a run depends only on the seed and its index.
  Stream stream(runSeed(seed, run));
  Testbed testbed(bedSettings, stream);
  Agent agent(agentSettings, testbed.arms());
  const std::size_t steps = sums.rewards.size();
  double total = 0;
  std::size_t optimalSteps = 0;
  // The stop is polled once per kPollSteps steps: with 1000 steps and kPollSteps 1024, only once,
  // before the first step. A stopped run leaves partial sums in its block, which is then never
  // added.
  for (std::size_t start = 0; start < steps; start += kPollSteps) {
    if (stop()) return false;
    const std::size_t end = std::min(steps, start + kPollSteps);
    for (std::size_t step = start; step < end; ++step) {
      // Optimality is read before the pull, since a non-stationary pull walks the true values and
      // may move the best arm.
      const std::size_t arm = agent.choose(stream);
      const bool optimal = testbed.optimal(arm);
      const double reward = testbed.pull(arm, stream);
      agent.learn(arm, reward);
      sums.rewards[step] += reward;
      sums.squares[step] += reward * reward;
      sums.optimal[step] += optimal ? 1.0 : 0.0;
      total += reward;
      optimalSteps += optimal ? 1 : 0;
    }
  }
  // steps is at least 1 after checkRun, so both divisions are defined.
  meanReward = total / static_cast<double>(steps);
  optimalShare = static_cast<double>(optimalSteps) / static_cast<double>(steps);
  return true;
}

std::size_t threadCount(int asked, std::size_t blocks) {
  // hardware_concurrency may report 0, hence the max with 1; no more threads than blocks, so 40
  // runs (3 blocks) use at most 3 threads.
  const std::size_t wanted = asked > 0 ? static_cast<std::size_t>(asked) : std::max(1u, std::thread::hardware_concurrency());
  return std::min(wanted, blocks);
}

}  // namespace

std::vector<double> TestbedCurves::averageReward() const {
  std::vector<double> out(rewardSums.size());
  // A default TestbedCurves has runs 0 but empty vectors, so nothing is divided by 0 here.
  for (std::size_t step = 0; step < out.size(); ++step) out[step] = rewardSums[step] / runs;
  return out;
}

std::vector<double> TestbedCurves::optimalShare() const {
  std::vector<double> out(optimalCounts.size());
  for (std::size_t step = 0; step < out.size(); ++step) out[step] = optimalCounts[step] / runs;
  return out;
}

void checkRun(const TestbedSettings& testbed, const AgentSettings& agent, const RunPlan& plan) {
  checkTestbed(testbed);
  checkAgent(agent);
  if (plan.runs < 1) throw std::invalid_argument("the testbed needs at least 1 run, not " + std::to_string(plan.runs));
  if (plan.steps < 1)
    throw std::invalid_argument("a run needs at least 1 step, not " + std::to_string(plan.steps));
  if (plan.threads < 0)
    throw std::invalid_argument("the threads are 0 (one per hardware thread) or more, not " +
                                std::to_string(plan.threads));
  // ThompsonBernoulli counts any reward above 0 as a success, so its Beta model is only right for
  // 0-or-1 rewards.
  if (std::holds_alternative<ThompsonBernoulliSettings>(agent) && testbed.family != ArmFamily::Bernoulli)
    throw std::invalid_argument("Thompson sampling's Beta model needs Bernoulli arms, whose rewards are 0 or 1");
}

TestbedCurves runTestbed(const TestbedSettings& testbed, const AgentSettings& agent, const RunPlan& plan,
                         const StopCheck& check) {
  checkRun(testbed, agent, plan);
  const auto runs = static_cast<std::size_t>(plan.runs);
  const auto steps = static_cast<std::size_t>(plan.steps);
  // Ceiling division: 2000 runs make 125 blocks; 40 runs make 3 blocks of 16, 16 and 8.
  const std::size_t blocks = (runs + kBlockRuns - 1) / kBlockRuns;

  TestbedCurves out;
  out.runs = plan.runs;
  out.steps = plan.steps;
  // Sized up front so that each run writes only its own element and threads need no lock for
  // these.
  out.runRewards.assign(runs, 0.0);
  out.runOptimal.assign(runs, 0.0);
  StepSums totals(steps);

  StopSignal stop(check);
  std::atomic<std::size_t> nextBlock{0};
  // Finished blocks wait here until every block before them is added.
  std::mutex adding;
  // One slot per block; added counts the leading blocks already in the totals. Both are guarded by
  // adding.
  std::vector<std::unique_ptr<StepSums>> finished(blocks);
  std::size_t added = 0;
  std::exception_ptr failure;

  auto work = [&] {
    try {
      // fetch_add hands each block index to exactly one thread; a thread leaves once the index
      // passes the last block.
      for (std::size_t block; (block = nextBlock.fetch_add(1)) < blocks;) {
        auto sums = std::make_unique<StepSums>(steps);
        const std::size_t end = std::min(runs, (block + 1) * kBlockRuns);
        for (std::size_t run = block * kBlockRuns; run < end; ++run) {
          const bool done = std::visit(
              [&](const auto& settings) {
                using Agent = decltype(dispatch::agentOf(settings));
                return runOne<Agent>(testbed, settings, plan.seed, run, *sums, out.runRewards[run],
                                     out.runOptimal[run], stop);
              },
              agent);
          // A stopped run abandons its whole block; its sums are never stored, and the stop ends
          // in Stopped anyway.
          if (!done) return;
        }
        const std::lock_guard lock(adding);
        finished[block] = std::move(sums);
        // Adds every finished block from added up to the first unfinished one: with blocks 0 and 2
        // done, finishing block 1 adds 1 and then 2. reset frees each added block's sums.
        for (; added < blocks && finished[added]; ++added) {
          totals.add(*finished[added]);
          finished[added].reset();
        }
      }
    } catch (...) {
      // Only the first exception is kept; raising the stop makes the other threads leave at their
      // next poll.
      const std::lock_guard lock(adding);
      if (!failure) failure = std::current_exception();
      stop.raise();
    }
  };

  {
    // Counts helpers still working; it is raised before each thread starts, so the wait below
    // cannot see 0 before a helper has begun.
    std::atomic<std::size_t> helping{0};
    std::vector<std::jthread> helpers;
    const std::size_t threads = threadCount(plan.threads, blocks);
    for (std::size_t t = 1; t < threads; ++t) {
      helping.fetch_add(1, std::memory_order_relaxed);
      try {
        helpers.emplace_back([&] {
          work();
          helping.fetch_sub(1, std::memory_order_release);
        });
      } catch (const std::system_error&) {
        // No thread to be had: the others take its blocks, with the same sums.
        helping.fetch_sub(1, std::memory_order_relaxed);
        break;
      }
    }
    // The calling thread works too, and its own runs ask the check through stop().
    work();
    // The helpers' runs cannot ask the caller's check: ask it here while they finish.
    while (helping.load(std::memory_order_acquire) > 0) {
      stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // A failure is rethrown before Stopped, since a failure also raises the stop.
  if (failure) std::rethrow_exception(failure);
  if (stop.raised()) throw Stopped();
  out.rewardSums = std::move(totals.rewards);
  out.rewardSquares = std::move(totals.squares);
  out.optimalCounts = std::move(totals.optimal);
  return out;
}

}  // namespace mdplab::bandits
