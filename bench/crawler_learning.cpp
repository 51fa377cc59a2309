// How well the crawler learns: the headless robot, environment and Q-learning
// agent with the window's starting rates (exploration 0.5, learning rate 0.8,
// discount 0.8), over 20 seeds. After 1k, 5k, 20k and 100k steps it measures
// the average velocity of the last 100 steps (exploration included) and the
// velocity of the cycle that the greedy policy settles into from the current
// state, both as fractions of the optimal long-run velocity.
//
//   crawler_learning [DISCOUNT]    (default 0.8, the window's starting discount)
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/crawler/gait.hpp"
#include "mdplab/crawler/learningLoop.hpp"

namespace {

using mdplab::crawler::State;

// Results are gathered over seeds 1 to 20, and the last column prints how many of them reached the
// optimum, as in 17/20.
constexpr int seeds = 20;
// The checkpoints are cumulative. Each seed runs a single learning run to 100k steps and is
// measured as it passes each checkpoint, so the 5k row continues the 1k run rather than starting
// afresh.
constexpr long long checkpoints[] = {1'000, 5'000, 20'000, 100'000};
// The window must fit inside the first checkpoint and inside each gap between checkpoints, or the
// recorded start position would belong to an earlier stretch.
constexpr long long window = 100;

struct Summary {
  double mean = 0, min = 0, median = 0, max = 0;
};

// The vector is taken by value, so sorting leaves the caller's copy untouched. It needs at least
// one value. With 20 values the median is the mean of sorted entries 9 and 10.
Summary summarize(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  Summary s;
  for (double v : values) s.mean += v;
  s.mean /= static_cast<double>(values.size());
  s.min = values.front();
  s.max = values.back();
  const std::size_t n = values.size();
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return s;
}

// The greedy action with ties going to the first offered action, so that
// the evaluation itself draws nothing.
mdplab::core::Action greedy(mdplab::agents::QLearningAgent<State>& agent, const mdplab::crawler::CrawlingRobotEnvironment& environment,
                         const State& state) {
  // The first action is the initial best and only a strictly larger value replaces it, so ties
  // keep the earlier action. The action list must not be empty.
  const auto& actions = environment.getPossibleActions(state);
  const mdplab::core::Action* best = &actions.front();
  double bestValue = agent.q_values.get({state, *best});
  for (const auto& action : actions) {
    const double value = agent.q_values.get({state, action});
    if (value > bestValue) {
      bestValue = value;
      best = &action;
    }
  }
  return *best;
}

}  // namespace

int main(int argc, char** argv) {
  double discount = 0.8;
  // The whole argument must parse as a number in [0, 1). For example, "0.9x" is rejected because
  // from_chars stops before the x.
  if (argc > 2 || (argc == 2 && (std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), discount).ptr !=
                                     argv[1] + std::strlen(argv[1]) ||
                                 !(discount >= 0 && discount < 1)))) {
    std::fprintf(stderr, "usage: crawler_learning [DISCOUNT]  (a number from 0 up to, not including, 1)\n");
    return 2;
  }
  const mdplab::crawler::CrawlerGraph graph;
  // Every printed velocity is divided by this long-run optimum.
  const double optimum = mdplab::crawler::maximumMeanCycle(graph.graph).mean;
  constexpr std::size_t rows = std::size(checkpoints);
  std::vector<std::vector<double>> recent(rows), cycle(rows);
  std::vector<int> optimal(rows, 0);

  for (int seed = 1; seed <= seeds; ++seed) {
    // Reseeding before the robot and agent are built makes each seed's run replayable on its own.
    mdplab::core::seedGenerator(static_cast<std::uint32_t>(seed));
    mdplab::crawler::CrawlingRobot robot;
    mdplab::crawler::CrawlingRobotEnvironment environment(robot);
    mdplab::agents::QLearningAgent<State> agent(
        {.actionFn = [&](const State& s) -> const mdplab::core::ActionList& { return environment.getPossibleActions(s); }});
    agent.setEpsilon(0.5);
    agent.setLearningRate(0.8);
    agent.setDiscount(discount);
    mdplab::crawler::LearningLoop loop(environment, agent);
    agent.startEpisode();

    double windowStart = 0;
    for (std::size_t row = 0; row < rows; ++row) {
      while (loop.stepCount < checkpoints[row]) {
        // This records the x position exactly 100 steps before the checkpoint, so the displacement
        // over that window divided by 100 is the recent average velocity.
        if (loop.stepCount == checkpoints[row] - window) windowStart = robot.getRobotPosition().first;
        loop.step();
      }
      // For example, 150 pixels over 100 steps with an optimum of 2 gives 0.75.
      recent[row].push_back((robot.getRobotPosition().first - windowStart) / window / optimum);
      const auto policy = [&](const State& s) { return greedy(agent, environment, s); };
      // The greedy cycle is followed from wherever the robot currently stands, so it can differ
      // between seeds that have the same Q-values.
      const double velocity = mdplab::crawler::policyCycle(graph, environment.getCurrentState(), policy).mean / optimum;
      cycle[row].push_back(velocity);
      // The small tolerance lets a cycle that equals the optimum up to rounding count as optimal.
      if (velocity >= 1 - 1e-9) ++optimal[row];
    }
  }

  std::printf("Crawler learning over %d seeds (exploration 0.5, learning rate 0.8, discount %g)\n", seeds, discount);
  const auto bestDiscounted = mdplab::crawler::discountedOptimalPolicy(graph, discount);
  // This is the velocity the exact discounted optimum reaches from the start state, which is the
  // ceiling for the learner at this discount.
  const double reachable = mdplab::crawler::policyCycle(graph, State{4, 6}, [&](const State& s) {
                             return bestDiscounted[mdplab::crawler::CrawlerGraph::indexOf(s)];
                           }).mean;
  std::printf("Optimal long-run velocity: %.4f pixels per step; figures are fractions of it\n", optimum);
  std::printf("The best policy for discount %g crawls at %.3f of it\n\n", discount, reachable / optimum);
  std::printf("%8s | %-31s | %-31s | %s\n", "", "average velocity, last 100 steps", "greedy policy's cycle velocity",
              "greedy");
  std::printf("%8s | %7s %7s %7s %7s | %7s %7s %7s %7s | %s\n", "steps", "mean", "min", "median", "max", "mean", "min",
              "median", "max", "optimal");
  for (std::size_t row = 0; row < rows; ++row) {
    const Summary r = summarize(recent[row]);
    const Summary c = summarize(cycle[row]);
    std::printf("%8lld | %7.3f %7.3f %7.3f %7.3f | %7.3f %7.3f %7.3f %7.3f | %2d/%d\n", checkpoints[row], r.mean, r.min,
                r.median, r.max, c.mean, c.min, c.median, c.max, optimal[row], seeds);
  }
  return 0;
}
