#pragma once
// The episode runner: one episode from the start state to the terminal
// state (or a step limit), with what it shows, says and waits for given as
// callbacks.
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/core/types.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"

namespace mdplab::gridworld {

// Prints the text and a line end on standard output.
void printString(std::string_view text);

// Callback stand-ins that do nothing; with NoMessages the runner builds no
// message text at all.
struct NoDisplay {
  void operator()(const State&) const {}
};
struct NoMessages {
  void operator()(std::string_view) const {}
};
struct NoPause {
  void operator()() const {}
};

// "None" printed as users' transcripts know the message: kept as it is on purpose.
class AgentReturnedNoAction : public std::runtime_error {
 public:
  AgentReturnedNoAction() : std::runtime_error("Error: Agent returned None action") {}
};

// The environment's step by a decision's answer: by text or by place.
inline std::pair<State, Number> takeDecided(TilescapeEnvironment& environment, const MaybeAction& action) {
  return environment.doAction(*action);
}
inline std::pair<State, Number> takeDecided(TilescapeEnvironment& environment, ActionRef action) {
  return environment.doAction(action);
}

// What one episode came to, beyond its discounted return.
struct EpisodeRecord {
  double undiscountedReturn = 0.0;
  int steps = 0;           // actions taken, the exit included
  bool truncated = false;  // ended by the step limit, not at the terminal state
};

// Plays one episode from the start state to the terminal state and returns
// its discounted return. The agent (may be null) takes part in the episode
// hooks when it offers them. With a step limit above 0, an episode that has
// taken that many steps short of the terminal state ends there, truncated.
// The record, if given, is filled in.
template <class Decision, class Display, class Message, class Pause>
double runEpisode(agents::Agent<State>* agent, TilescapeEnvironment& environment, double discount,
                  Decision&& decision, Display&& display, Message&& message, Pause&& pause, int episode,
                  EpisodeRecord* record = nullptr, int stepLimit = 0) {
  constexpr bool messages = !std::is_same_v<std::decay_t<Message>, NoMessages>;
  double returns = 0;
  double totalDiscount = 1.0;
  EpisodeRecord counted;
  environment.reset();
  agents::EpisodeHooks<State>* hooks = agent ? agent->episodeHooks() : nullptr;
  if (hooks) hooks->startEpisode();
  if constexpr (messages) message("BEGINNING EPISODE: " + std::to_string(episode) + "\n");
  for (;;) {
    const State state = environment.getCurrentState();
    display(state);
    pause();
    if (environment.getPossibleActions(state).empty()) {
      if constexpr (messages)
        message("EPISODE " + std::to_string(episode) + " COMPLETE: RETURN WAS " + core::formatDouble(returns) +
                "\n");
      if (hooks) hooks->stopEpisode();
      if (record) *record = counted;
      return returns;
    }
    if (stepLimit > 0 && counted.steps >= stepLimit) {
      if constexpr (messages)
        message("EPISODE " + std::to_string(episode) + " TRUNCATED AFTER " + std::to_string(counted.steps) +
                " STEPS: RETURN WAS " + core::formatDouble(returns) + "\n");
      if (hooks) hooks->stopEpisode();
      counted.truncated = true;
      if (record) *record = counted;
      return returns;
    }
    // A decision answers with an action of its own (MaybeAction) or with its
    // place in a legal list (ActionRef, as Agent::chooseAction does), which
    // reaches the environment by that place.
    const auto decided = decision(state);
    if (!decided) throw AgentReturnedNoAction();
    const Action& action = *decided;
    const auto [nextState, reward] = takeDecided(environment, decided);
    if constexpr (messages)
      message("Started in state: " + state.toString() + "\nTook action: " + action +
              "\nEnded in state: " + nextState.toString() + "\nGot reward: " + reward.toString() + "\n");
    if (hooks) hooks->observeTransition(state, action, nextState, reward.value());
    returns += reward.value() * totalDiscount;
    totalDiscount *= discount;
    counted.undiscountedReturn += reward.value();
    ++counted.steps;
  }
}

}  // namespace mdplab::gridworld
