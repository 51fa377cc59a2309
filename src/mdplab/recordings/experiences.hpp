#pragma once
// Recorded grid-world transitions under five test names, handed out one
// after another, so that a learner can be fed exactly the same experience
// in every run instead of acting in a live environment.
#include <array>
#include <concepts>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mdplab/core/gridActions.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/core/types.hpp"

namespace mdplab::recordings {

using core::Action;
using core::Number;

// One recorded transition as the library stores it.
struct RecordedStep {
  enum Move : unsigned char { North, South, East, West, Exit };
  signed char x, y;
  Move action;
  signed char nextX, nextY;  // after Exit: the terminal state, these are -1
  short payoff;              // after Exit: the exit's payoff; 0 after a move
};

inline constexpr std::array<std::string_view, 5> experienceSetNames = {
    "1-tinygrid", "2-tinygrid-noisy", "3-bridge", "4-discountgrid", "5-coord-extractor"};

// The records of the set of that name; empty for a name that is none of the five.
std::span<const RecordedStep> recordedSteps(std::string_view testName);

// A state type that stands for a grid cell (x, y) or for the terminal state.
template <class S>
concept GridWorldState = requires(int x, int y) {
  { S::cell(x, y) } -> std::convertible_to<S>;
  { S::terminalState() } -> std::convertible_to<S>;
};

// (state, action, nextState, reward): after "exit" the next state is terminal
// and the reward the exit's whole-number payoff; after a move it is 0.0.
template <class State>
struct Experience {
  State state;
  Action action;
  State nextState;
  Number reward;

  friend bool operator==(const Experience&, const Experience&) = default;
};

// Raised for an unknown set name; it carries no message.
class NotImplementedError : public std::runtime_error {
 public:
  NotImplementedError() : std::runtime_error("") {}
};

class NoMoreExperiences : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <GridWorldState State>
class Experiences {
 public:
  explicit Experiences(std::string_view test_name) : name_(test_name), records_(recordedSteps(test_name)) {
    if (records_.empty()) throw NotImplementedError();
  }

  // The next record in stored order; fails after the last one, and on every
  // later call.
  Experience<State> get_experience() {
    if (position < -1)
      throw std::out_of_range("experience position " + std::to_string(position) + " is before the first record");
    if (position + 1 >= static_cast<long>(records_.size()))
      throw NoMoreExperiences("no more experiences: all " + std::to_string(records_.size()) + " records of " +
                              name_ + " were given");
    ++position;
    return toExperience(records_[static_cast<std::size_t>(position)]);
  }

  std::size_t size() const { return records_.size(); }

  // The record last returned; -1 before the first call.
  long position = -1;

 private:
  static Experience<State> toExperience(const RecordedStep& step) {
    // In the order of RecordedStep::Move.
    static constexpr std::array<std::string_view, 5> actions = {core::kNorth, core::kSouth, core::kEast, core::kWest,
                                                                core::kExit};
    const State state = State::cell(step.x, step.y);
    const Action action(actions[step.action]);
    if (step.action == RecordedStep::Exit) return {state, action, State::terminalState(), Number(step.payoff)};
    return {state, action, State::cell(step.nextX, step.nextY), Number(0.0)};
  }

  std::string name_;
  std::span<const RecordedStep> records_;
};

}  // namespace mdplab::recordings
