// A grid of our own, solved by batch value iteration and learnt by
// Q-learning with the framework, shown with the text display's tables.
#include <iostream>
#include <memory>

#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/agents/valueIterationAgents.hpp"
#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/episodeRunner.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/textTilescapeDisplay.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"

using mdplab::gridworld::State;

int main() {
  // Rows from the top: " " open, "#" wall, "S" start, numbers are exits.
  auto mdp = std::make_shared<mdplab::gridworld::Tilescape>(mdplab::gridworld::makeGrid({
      {" ", " ", " ", " ", +5},
      {" ", "#", "#", " ", -5},
      {"S", " ", " ", " ", " "},
  }));
  mdp->setNoise(0.1);
  mdp->setLivingReward(-0.1);
  mdplab::gridworld::TextTilescapeDisplay display(mdp);

  mdplab::agents::ValueIterationAgent<State> planner(mdp, 0.9, 100);
  display.displayValues(planner, std::nullopt, "VALUES AFTER 100 ITERATIONS");

  // Q-learning, replayable: the process-wide generator is seeded once.
  mdplab::core::seedGenerator(2026);
  mdplab::agents::QLearningAgent<State> learner({
      .actionFn = [mdp](const State& s) -> const mdplab::core::ActionList& { return mdp->getPossibleActions(s); },
      .numTraining = 500,
      .epsilon = 0.3,
      .alpha = 0.5,
      .gamma = 0.9,
  });
  mdplab::gridworld::TilescapeEnvironment environment(mdp);
  double total = 0;
  for (int episode = 1; episode <= 500; ++episode)
    total += mdplab::gridworld::runEpisode(&learner, environment, 0.9,
                                   [&](const State& s) { return learner.getAction(s); }, mdplab::gridworld::NoDisplay{},
                                   mdplab::gridworld::NoMessages{}, mdplab::gridworld::NoPause{}, episode);
  display.displayValues(learner, std::nullopt, "Q-LEARNING VALUES AFTER 500 EPISODES");
  std::cout << "AVERAGE RETURN OVER 500 EPISODES: " << mdplab::core::formatDouble(total / 500) << "\n";
  return 0;
}
