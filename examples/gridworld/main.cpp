// A grid of our own, solved by batch value iteration and learnt by
// Q-learning with the framework, shown with the text display's tables.
#include <iostream>
#include <memory>

#include "mdplab/framework/qlearningAgents.hpp"
#include "mdplab/gridworld/textTilescapeDisplay.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/framework/valueIterationAgents.hpp"

using tilescape::State;

int main() {
  // Rows from the top: " " open, "#" wall, "S" start, numbers are exits.
  auto mdp = std::make_shared<tilescape::Tilescape>(tilescape::makeGrid({
      {" ", " ", " ", " ", +5},
      {" ", "#", "#", " ", -5},
      {"S", " ", " ", " ", " "},
  }));
  mdp->setNoise(0.1);
  mdp->setLivingReward(-0.1);
  tilescape::TextTilescapeDisplay display(mdp);

  framework::ValueIterationAgent<State> planner(mdp, 0.9, 100);
  display.displayValues(planner, std::nullopt, "VALUES AFTER 100 ITERATIONS");

  // Q-learning, replayable: the process-wide generator is seeded once.
  framework::seedGenerator(2026);
  framework::QLearningAgent<State> learner({
      .actionFn = [mdp](const State& s) -> const framework::ActionList& { return mdp->getPossibleActions(s); },
      .numTraining = 500,
      .epsilon = 0.3,
      .alpha = 0.5,
      .gamma = 0.9,
  });
  tilescape::TilescapeEnvironment environment(mdp);
  double total = 0;
  for (int episode = 1; episode <= 500; ++episode)
    total += tilescape::runEpisode(&learner, environment, 0.9,
                                   [&](const State& s) { return learner.getAction(s); }, tilescape::NoDisplay{},
                                   tilescape::NoMessages{}, tilescape::NoPause{}, episode);
  display.displayValues(learner, std::nullopt, "Q-LEARNING VALUES AFTER 500 EPISODES");
  std::cout << "AVERAGE RETURN OVER 500 EPISODES: " << framework::formatDouble(total / 500) << "\n";
  return 0;
}
