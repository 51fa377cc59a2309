#pragma once
// The grid world: cells, the board, the Tilescape MDP and its six layouts,
// the sampling environment, the display interface, the episode runner and
// the random agent.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/core/checkedColumn.hpp"
#include "mdplab/core/counter.hpp"
#include "mdplab/core/environment.hpp"
#include "mdplab/core/mdp.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/planning/directCompilation.hpp"

namespace mdplab::gridworld {


using core::Action;
using core::ActionList;
using core::ActionRef;
using core::MaybeAction;
using core::Number;

// A cell position (x, y), or the terminal state "TERMINAL_STATE".
struct State {
  int x = 0;
  int y = 0;
  bool terminal = false;

  static constexpr State cell(int x, int y) { return State{x, y, false}; }
  static constexpr State terminalState() { return State{0, 0, true}; }
  constexpr bool isTerminal() const { return terminal; }

  friend constexpr bool operator==(const State&, const State&) = default;
  // The terminal state sorts before every cell; cells by (x, y).
  friend constexpr std::strong_ordering operator<=>(const State& a, const State& b) {
    if (a.terminal != b.terminal) return a.terminal ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.terminal) return std::strong_ordering::equal;
    if (auto c = a.x <=> b.x; c != 0) return c;
    return a.y <=> b.y;
  }
  std::string toString() const;
};

std::ostream& operator<<(std::ostream& out, const State& state);

inline constexpr State TERMINAL_STATE = State::terminalState();

// A board cell: empty " ", wall "#", start "S", or an exit paying a whole number.
class Cell {
 public:
  enum class Kind { Empty, Wall, Start, Exit };

  Cell() = default;
  Cell(const char* text);  // " ", "#" or "S"
  Cell(int reward) : kind_(Kind::Exit), reward_(reward) {}

  Kind kind() const { return kind_; }
  bool isWall() const { return kind_ == Kind::Wall; }
  bool isStart() const { return kind_ == Kind::Start; }
  bool isExit() const { return kind_ == Kind::Exit; }
  int reward() const { return reward_; }
  // " ", "#", "S", or the reward as a whole number.
  std::string toString() const;

  friend bool operator==(const Cell&, const Cell&) = default;

 private:
  Kind kind_ = Kind::Empty;
  int reward_ = 0;
};

// The board: width columns of height cells, read as grid[x][y].
//
// Copying a grid copies its cells; shallowCopy() makes a second grid over the
// very same columns, so changes through either show in both. The columns are
// shared-owned, so a shallow copy stays valid while either lives.
class Grid {
 public:
  using Column = core::CheckedColumn<Cell>;

  Grid(int width, int height, Cell initialValue = Cell(" "));
  Grid(const Grid& other);
  Grid& operator=(const Grid& other);
  Grid(Grid&&) noexcept = default;
  Grid& operator=(Grid&&) noexcept = default;

  int width;
  int height;
  static constexpr std::string_view terminalState = "TERMINAL_STATE";

  // A column; throws std::out_of_range for an x off the grid, and the
  // column's [] likewise for a y off it.
  Column& operator[](int x) { return (*data_)[checkedColumn(x)]; }
  const Column& operator[](int x) const { return (*data_)[checkedColumn(x)]; }
  bool contains(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  void setColumn(int x, Column column) { (*data_)[static_cast<std::size_t>(x)] = std::move(column); }

  Grid copy() const { return *this; }
  Grid deepCopy() const { return copy(); }
  Grid shallowCopy() const { return Grid(width, height, data_); }
  // True when both grids stand over the same columns.
  bool sharesCellsWith(const Grid& other) const { return data_ == other.data_; }

  // Rows from the top down, each row's cells from x = 0.
  std::string toString() const;

  friend bool operator==(const Grid& a, const Grid& b) { return *a.data_ == *b.data_; }

 private:
  Grid(int width, int height, std::shared_ptr<std::vector<Column>> shared)
      : width(width), height(height), data_(std::move(shared)) {}

  std::size_t checkedColumn(int x) const {
    if (x < 0 || x >= width) [[unlikely]]
      throwOffGrid(x);
    return static_cast<std::size_t>(x);
  }
  [[noreturn]] void throwOffGrid(int x) const;

  std::shared_ptr<std::vector<Column>> data_;
};

// Rows of cells, top row first, into a board: row i becomes y = height - 1 - i.
// Throws std::invalid_argument for no rows, rows of different lengths or more
// than one start cell.
Grid makeGrid(const std::vector<std::vector<Cell>>& rows);

// Throws std::out_of_range naming a state off the grid.
[[noreturn]] void throwOffGrid(const State& state, const Grid& grid);

// The moves an open cell offers, in this order (the MDP's and the Python
// package's action order), and the one action of an exit cell.
const ActionList& moveActions();
const ActionList& exitActions();

// At most three outcomes of one move, without allocating.
struct Transitions {
  std::array<std::pair<State, double>, 3> items{};
  std::size_t count = 0;

  const std::pair<State, double>* begin() const { return items.data(); }
  const std::pair<State, double>* end() const { return items.data() + count; }
  std::size_t size() const { return count; }
};

class Tilescape final : public core::MarkovDecisionProcess<State>,
                        public planning::DirectCompilation<State> {
 public:
  explicit Tilescape(Grid grid);
  explicit Tilescape(const std::vector<std::vector<Cell>>& rows) : Tilescape(makeGrid(rows)) {}

  // Rewards beyond this size would overflow the values and returns built
  // from them (to infinity, then to NaN where infinities meet), so a living
  // reward is a number from -kLargestLivingReward to kLargestLivingReward.
  static constexpr double kLargestLivingReward = 1e100;
  // Throws std::invalid_argument for a reward outside that range or NaN.
  void setLivingReward(double reward);
  // Throws std::invalid_argument for a probability outside [0, 1] or NaN.
  void setNoise(double probability);
  // The reward of every step that is not an exit (0 unless set).
  double livingReward() const { return livingReward_; }
  // The chance that a move slips to either side instead, half each (0.2
  // unless set).
  double noise() const { return noise_; }
  // How many times the noise or living reward was set: what was worked out
  // from them (an environment's sampling tables) holds while this stays.
  std::uint64_t settingsChanged() const { return settingsChanged_; }

  std::vector<State> getStates() const override;
  State getStartState() const override;
  // Inline and read from a table by cell: agents and the episode runner ask
  // for it on every step.
  const ActionList& getPossibleActions(const State& state) const override {
    if (state.terminal) return *actionsByCell_.back();
    if (!grid_.contains(state.x, state.y)) [[unlikely]]
      throwOffGrid(state, grid_);
    return *actionsByCell_[static_cast<std::size_t>(state.x) * static_cast<std::size_t>(grid_.height) +
                           static_cast<std::size_t>(state.y)];
  }
  std::vector<Transition> getTransitionStatesAndProbs(const State& state, const Action& action) const override;
  Number getReward(const State& state, const Action& action, const State& nextState) const override;
  bool isTerminal(const State& state) const override { return state.terminal; }

  // The transition rule into a fixed buffer: what getTransitionStatesAndProbs
  // returns, in the same order, without allocating.
  void transitionsInto(const State& state, const Action& action, Transitions& out) const;
  void transitionsInto(const State& state, const Action& action, std::vector<Transition>& out) const override;

  // The board, fixed for the MDP's life: agents sharing the MDP see one board.
  const Grid& grid() const { return grid_; }

  // Compiled for value iteration straight from the board (compileTilescape.cpp).
  planning::CompiledMdp<State> compiled() const override;

 private:
  bool isAllowed(int x, int y) const;
  // The cell of a state on the grid; throws std::out_of_range for one off it.
  const Cell& cellOf(const State& state) const;

  Grid grid_;
  double livingReward_ = 0.0;
  double noise_ = 0.2;
  std::uint64_t settingsChanged_ = 0;
  // The legal actions of each cell, column by column, then of the terminal state.
  std::vector<const ActionList*> actionsByCell_;
};

using TilescapePtr = std::shared_ptr<const Tilescape>;

std::shared_ptr<Tilescape> getBookGrid();
std::shared_ptr<Tilescape> getBridgeGrid();
std::shared_ptr<Tilescape> getCliffGrid();
std::shared_ptr<Tilescape> getCliffGrid2();
std::shared_ptr<Tilescape> getDiscountGrid();
std::shared_ptr<Tilescape> getMazeGrid();

// The six layout names, in the order above.
const std::vector<std::string>& layoutNames();
// The layout of that name, or nullptr for an unknown name.
std::shared_ptr<Tilescape> makeLayout(std::string_view name);

class SamplingTables;

class TilescapeEnvironment final : public core::Environment<State> {
 public:
  explicit TilescapeEnvironment(TilescapePtr tilescape);

  State getCurrentState() const override { return state; }
  const ActionList& getPossibleActions(const State& s) const override { return tilescape->getPossibleActions(s); }
  std::pair<State, Number> doAction(const Action& action) override;
  // The same by the action's place (as a decision hands it over): a place in
  // the state's own legal list needs no search by name.
  std::pair<State, Number> doAction(ActionRef action);
  void reset() override { state = tilescape->getStartState(); }

  // Samples one outcome: the draw comes first (from the given source, or the
  // shared generator), then the outcomes are walked with a running sum.
  std::pair<State, Number> getRandomNextState(const State& state, const Action& action,
                                              core::RandomSource* random = nullptr) const;

  TilescapePtr tilescape;
  State state;

 private:
  // The MDP's transitions as flat tables, compiled again when the MDP, its
  // noise or its living reward is no longer the one compiled. Shared and
  // never changed in place, so copies of the environment may share it.
  std::shared_ptr<const SamplingTables> compiled_;
};

using ValueAgent = agents::ValueEstimationAgent<State>;
// Q-values keyed by (state, action), as the displays show them.
using QValues = core::Counter<std::pair<State, Action>>;

// The agent's Q-value of every action of every state, in the MDP's order.
QValues agentQValues(const Tilescape& tilescape, ValueAgent& agent);

// What every Tilescape display offers.
class TilescapeDisplay {
 public:
  virtual ~TilescapeDisplay() = default;
  virtual void start() = 0;
  virtual void pause() = 0;
  virtual void displayValues(ValueAgent& agent, std::optional<State> currentState = std::nullopt,
                             std::optional<std::string> message = std::nullopt) = 0;
  virtual void displayNullValues(std::optional<State> currentState = std::nullopt,
                                 std::optional<std::string> message = std::nullopt) = 0;
  virtual void displayQValues(ValueAgent& agent, std::optional<State> currentState = std::nullopt,
                              std::optional<std::string> message = std::nullopt) = 0;
};

// Chooses uniformly among the offered actions; values 0, policy "random".
class RandomAgent final : public ValueAgent {
 public:
  explicit RandomAgent(TilescapePtr tilescape) : tilescape_(std::move(tilescape)) {}

  MaybeAction getAction(const State& state) override {
    return core::randomChoice(tilescape_->getPossibleActions(state));
  }
  double getValue(const State&) override { return 0.0; }
  double getQValue(const State&, const Action&) override { return 0.0; }
  MaybeAction getPolicy(const State&) override { return "random"; }
  void update(const State&, const Action&, const State&, double) {}

 private:
  TilescapePtr tilescape_;
};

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

template <>
struct std::hash<mdplab::gridworld::State> {
  std::size_t operator()(const mdplab::gridworld::State& s) const noexcept {
    return s.terminal ? 0x7fffffffu
                      : (static_cast<std::size_t>(static_cast<unsigned>(s.x)) * 0x9e3779b1u) ^ static_cast<unsigned>(s.y);
  }
};
