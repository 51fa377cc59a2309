// The README's tutorial snippets, verbatim, as one program: examples/check
// builds it against the installed package and fails when a snippet of the
// README no longer appears here word for word.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <vector>

#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/agents/valueIterationAgents.hpp"
#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/textTilescapeDisplay.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"
#include "mdplab/planning/solvers/policyIteration.hpp"
#include "mdplab/planning/tabularMdp.hpp"

// README: an agent of your own.
template <class State>
class DecayingQAgent : public mdplab::agents::QLearningAgent<State> {
 public:
  using mdplab::agents::QLearningAgent<State>::QLearningAgent;
  void update(const State& s, const mdplab::core::Action& a, const State& next, double reward) override {
    mdplab::agents::QLearningAgent<State>::update(s, a, next, reward);
    this->alpha = this->alpha * 0.999;
  }
};

namespace {

// README: a grid of your own.
void ownGrid() {
auto mdp = std::make_shared<mdplab::gridworld::Tilescape>(mdplab::gridworld::makeGrid({
    {" ", " ", " ", " ", +5},
    {" ", "#", "#", " ", -5},
    {"S", " ", " ", " ", " "},
}));
mdp->setNoise(0.1);
mdp->setLivingReward(-0.1);
mdplab::agents::ValueIterationAgent<mdplab::gridworld::State> planner(mdp, 0.9, 100);
mdplab::gridworld::TextTilescapeDisplay(mdp).displayValues(planner, std::nullopt, "VALUES AFTER 100 ITERATIONS");
mdplab::gridworld::Grid board = mdp->grid();
board[4][2] = mdplab::gridworld::Cell(10);  // the +5 exit pays 10 on the new board only
auto richer = std::make_shared<mdplab::gridworld::Tilescape>(board);
if (mdp->grid()[4][2] != mdplab::gridworld::Cell(5) || richer->grid()[4][2] != mdplab::gridworld::Cell(10)) std::abort();
}

// README: run it on a layout with the episode runner.
void decayingAgent() {
auto mdp = mdplab::gridworld::getBookGrid();
mdplab::gridworld::TilescapeEnvironment environment(mdp);
DecayingQAgent<mdplab::gridworld::State> agent({
    .actionFn = [mdp](const mdplab::gridworld::State& s) -> const mdplab::core::ActionList& {
      return mdp->getPossibleActions(s);
    },
    .epsilon = 0.3, .alpha = 0.5, .gamma = 0.9});
for (int episode = 1; episode <= 100; ++episode)
  mdplab::gridworld::runEpisode(&agent, environment, 0.9,
                        [&](const mdplab::gridworld::State& s) { return agent.getAction(s); },
                        mdplab::gridworld::NoDisplay{}, mdplab::gridworld::NoMessages{}, mdplab::gridworld::NoPause{}, episode);
mdplab::gridworld::TextTilescapeDisplay(mdp).displayQValues(agent, std::nullopt, "Q-VALUES AFTER 100 EPISODES");
}

// README: an MDP of your own.
void ownMdp() {
// A machine that wears out: states good, worn, broken; actions run and repair.
const std::vector<double> transitions = {
    0.7, 0.3, 0.0,  0.0, 0.6, 0.4,  0.0, 0.0, 1.0,   // run: P[0][s][s']
    1.0, 0.0, 0.0,  1.0, 0.0, 0.0,  1.0, 0.0, 0.0};  // repair: P[1][s][s']
const std::vector<double> rewards = {10, -1, 6, -1, 0, -8};  // R[s][a]
const auto machine = mdplab::planning::TabularMdp::fromDense(3, 2, transitions, rewards);
const mdplab::planning::Solution best = mdplab::planning::policyIteration(machine, 0.9);
for (std::size_t s = 0; s < machine.states(); ++s)
  std::cout << "state " << s << ": value " << best.values[s] << ", action " << best.policy[s] << '\n';
std::cout << "POLICY ITERATION: " << best.report.iterations << " improvements\n";
}

}  // namespace

int main() {
  mdplab::core::seedGenerator(1);
  ownGrid();
  decayingAgent();
  ownMdp();
  return 0;
}
