// The README's tutorial snippets, verbatim, as one program: examples/check
// builds it against the installed package and fails when a snippet of the
// README no longer appears here word for word.
#include <cstdlib>
#include <optional>

#include "mdplab/framework/qlearningAgents.hpp"
#include "mdplab/framework/valueIterationAgents.hpp"
#include "mdplab/gridworld/textTilescapeDisplay.hpp"
#include "mdplab/gridworld/tilescape.hpp"

// README: an agent of your own.
template <class State>
class DecayingQAgent : public framework::QLearningAgent<State> {
 public:
  using framework::QLearningAgent<State>::QLearningAgent;
  void update(const State& s, const framework::Action& a, const State& next, double reward) override {
    framework::QLearningAgent<State>::update(s, a, next, reward);
    this->alpha = this->alpha * 0.999;
  }
};

namespace {

// README: a grid of your own.
void ownGrid() {
auto mdp = std::make_shared<tilescape::Tilescape>(tilescape::makeGrid({
    {" ", " ", " ", " ", +5},
    {" ", "#", "#", " ", -5},
    {"S", " ", " ", " ", " "},
}));
mdp->setNoise(0.1);
mdp->setLivingReward(-0.1);
framework::ValueIterationAgent<tilescape::State> planner(mdp, 0.9, 100);
tilescape::TextTilescapeDisplay(mdp).displayValues(planner, std::nullopt, "VALUES AFTER 100 ITERATIONS");
tilescape::Grid board = mdp->grid();
board[4][2] = tilescape::Cell(10);  // the +5 exit pays 10 on the new board only
auto richer = std::make_shared<tilescape::Tilescape>(board);
if (mdp->grid()[4][2] != tilescape::Cell(5) || richer->grid()[4][2] != tilescape::Cell(10)) std::abort();
}

// README: run it on a layout with the episode runner.
void decayingAgent() {
auto mdp = tilescape::getBookGrid();
tilescape::TilescapeEnvironment environment(mdp);
DecayingQAgent<tilescape::State> agent({
    .actionFn = [mdp](const tilescape::State& s) -> const framework::ActionList& {
      return mdp->getPossibleActions(s);
    },
    .epsilon = 0.3, .alpha = 0.5, .gamma = 0.9});
for (int episode = 1; episode <= 100; ++episode)
  tilescape::runEpisode(&agent, environment, 0.9,
                        [&](const tilescape::State& s) { return agent.getAction(s); },
                        tilescape::NoDisplay{}, tilescape::printString, tilescape::NoPause{}, episode);
tilescape::TextTilescapeDisplay(mdp).displayQValues(agent, std::nullopt, "Q-VALUES AFTER 100 EPISODES");
}

}  // namespace

int main() {
  framework::seedGenerator(1);
  ownGrid();
  decayingAgent();
  return 0;
}
