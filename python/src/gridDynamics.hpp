#pragma once
// A grid world's steps by numbers: for every state and action the outcomes
// with their running probability sums, and every state's reward, worked out
// once from the Tilescape's own transitionsInto and getReward. A step draws
// exactly as the grid world's environment does (one uniform double, taken
// before the outcomes are walked in the MDP's order), so a generator seeded
// alike gives the program's very steps. An action the state does not offer
// draws nothing: it stays where it is and pays the living reward, as
// bumping into a wall does.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/core/random.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::python {

class GridDynamics {
 public:
  static constexpr int kActions = 5;

  struct Outcome {
    int state;
    double reward;
    bool terminal;
  };

  // states: the MDP's states in index order; indexOf maps a state to its index.
  template <class IndexOf>
  GridDynamics(const gridworld::Tilescape& world, const std::vector<gridworld::State>& states,
               const core::ActionList& actionNames, IndexOf indexOf);

  int stateCount() const { return static_cast<int>(rewards_.size()); }
  bool offers(int state, int action) const { return moves_[slot(state, action)].count > 0; }
  // A state that offers nothing: the terminal state.
  bool ends(int state) const { return ends_[static_cast<std::size_t>(state)] != 0; }
  double livingReward() const { return livingReward_; }
  double reward(int state) const { return rewards_[static_cast<std::size_t>(state)]; }

  // The outcomes of an offered action: next states and their running sums.
  int outcomeCount(int state, int action) const { return moves_[slot(state, action)].count; }
  int outcomeState(int state, int action, int k) const {
    return moves_[slot(state, action)].next[static_cast<std::size_t>(k)];
  }
  double outcomeProbability(int state, int action, int k) const { return probabilities_[slot(state, action)][k]; }

  // One step from `state` by `action` (both in range, the state not ended).
  template <class Words>
  Outcome step(int state, int action, Words& generator) const {
    const Move& move = moves_[slot(state, action)];
    if (move.count == 0) return {state, livingReward_, false};
    const double r = core::uniformFrom(generator);
    for (int i = 0; i < move.sound; ++i)
      if (r < move.reach[static_cast<std::size_t>(i)]) {
        const int next = move.next[static_cast<std::size_t>(i)];
        return {next, rewards_[static_cast<std::size_t>(state)], ends(next)};
      }
    throwSampleFailure(move);
  }

 private:
  struct Move {
    std::array<int, 3> next{};
    std::array<double, 3> reach{};
    int count = 0;  // 0: not offered
    // The outcomes before the first whose running sum passes one.
    int sound = 0;
  };

  static std::size_t slot(int state, int action) {
    return static_cast<std::size_t>(state) * kActions + static_cast<std::size_t>(action);
  }
  [[noreturn]] static void throwSampleFailure(const Move& move) {
    if (move.sound < move.count)
      throw std::runtime_error("Total transition probability more than one; sample failure.");
    throw std::runtime_error("Total transition probability less than one; sample failure.");
  }

  std::vector<Move> moves_;
  std::vector<std::array<double, 3>> probabilities_;
  std::vector<double> rewards_;
  std::vector<std::uint8_t> ends_;
  double livingReward_;
};

template <class IndexOf>
GridDynamics::GridDynamics(const gridworld::Tilescape& world, const std::vector<gridworld::State>& states,
                           const core::ActionList& actionNames, IndexOf indexOf)
    : moves_(states.size() * kActions),
      probabilities_(states.size() * kActions),
      rewards_(states.size(), 0.0),
      ends_(states.size(), 0),
      livingReward_(world.livingReward()) {
  gridworld::Transitions outcomes;
  for (std::size_t s = 0; s < states.size(); ++s) {
    const gridworld::State& state = states[s];
    const core::ActionList& legal = world.getPossibleActions(state);
    ends_[s] = legal.empty();
    if (legal.empty()) continue;
    rewards_[s] = world.getReward(state, legal.front(), state).value();
    for (const core::Action& action : legal) {
      int a = 0;
      while (actionNames[static_cast<std::size_t>(a)] != action) ++a;
      world.transitionsInto(state, action, outcomes);
      Move& move = moves_[slot(static_cast<int>(s), a)];
      move.count = static_cast<int>(outcomes.size());
      move.sound = move.count;
      double sum = 0.0;
      for (std::size_t i = 0; i < outcomes.size(); ++i) {
        sum += outcomes.items[i].second;
        move.next[i] = indexOf(outcomes.items[i].first);
        move.reach[i] = sum;
        probabilities_[slot(static_cast<int>(s), a)][i] = outcomes.items[i].second;
        if (sum > 1.0 && move.sound == move.count) move.sound = static_cast<int>(i);
      }
    }
  }
}

}  // namespace mdplab::python
