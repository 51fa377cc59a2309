/*
 * Holds the grid-world MDP. The constructor encodes each cell once into a shape byte, made of the
 * exit flag plus the four steps a wall or the edge blocks, and finds the first start cell.
 * Transitions then read only that byte and the noise. The noise and living-reward setters validate
 * their input and bump settingsChanged_, the counter SamplingTables::compiles compares. States
 * list the terminal state first, then the open cells column by column.
 */
#include "mdplab/gridworld/tilescape.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/core/gridActions.hpp"
#include "mdplab/core/hugePages.hpp"
#include "mdplab/core/numbers.hpp"

namespace mdplab::gridworld {

namespace {
const ActionList kNoActions{};
}  // namespace

// Function-local statics, built on first call and shared by address with every Tilescape and
// SamplingTables. The order North, West, South, East makes place k of this list Step k.
const ActionList& moveActions() {
  static const ActionList moves{Action(core::kNorth), Action(core::kWest), Action(core::kSouth), Action(core::kEast)};
  return moves;
}

const ActionList& exitActions() {
  static const ActionList exit{Action(core::kExit)};
  return exit;
}

// Shape bytes are pushed in column order, so byte x · height + y belongs to cell (x, y), the order
// SamplingTables::cellOf reads. Only the first start cell met in that order becomes start_.
Tilescape::Tilescape(Grid g)
    : grid_(std::move(g)), moveActions_(&moveActions()), exitActions_(&exitActions()), noActions_(&kNoActions) {
  const auto height = static_cast<std::size_t>(grid_.height);
  core::reserveHuge(shapes_, static_cast<std::size_t>(grid_.width) * height);
  // A step is blocked by a wall or the board's edge; the columns beside
  // this one are looked up once per column, not once per step.
  auto open = [](const Grid::Column* column, std::size_t y) { return column && !column->unchecked(y).isWall(); };
  for (int x = 0; x < grid_.width; ++x) {
    const Grid::Column& column = grid_[x];
    const Grid::Column* west = x > 0 ? &grid_[x - 1] : nullptr;
    const Grid::Column* east = x + 1 < grid_.width ? &grid_[x + 1] : nullptr;
    for (std::size_t y = 0; y < height; ++y) {
      const Cell& cell = column.unchecked(y);
      if (cell.isStart() && !start_) start_ = State::cell(x, static_cast<int>(y));
      std::uint8_t shape = cell.isExit() ? kExitShape : 0;
      // North is y + 1, so the edge blocks it on the top row: with height 3 and y 2, y + 1 is 3,
      // which is not below 3.
      if (!(y + 1 < height && open(&column, y + 1))) shape |= 1 << North;
      if (!open(west, y)) shape |= 1 << West;
      // y is unsigned, so y > 0 is checked first; y − 1 at 0 would wrap around instead of going
      // negative.
      if (!(y > 0 && open(&column, y - 1))) shape |= 1 << South;
      if (!open(east, y)) shape |= 1 << East;
      shapes_.push_back(shape);
    }
  }
}

std::vector<State> Tilescape::getStates() const {
  // Open cells are counted first so the reservation is exact: the terminal state plus one entry
  // per non-wall cell.
  std::size_t open = 0;
  for (int x = 0; x < grid_.width; ++x)
    for (const Cell& cell : grid_[x]) open += cell.isWall() ? 0 : 1;
  std::vector<State> states;
  core::reserveHuge(states, 1 + open);  // a large board's states fill hundreds of megabytes
  states.push_back(TERMINAL_STATE);
  for (int x = 0; x < grid_.width; ++x) {
    const Grid::Column& column = grid_[x];
    for (int y = 0; y < grid_.height; ++y)
      if (!column.unchecked(static_cast<std::size_t>(y)).isWall()) states.push_back(State::cell(x, y));
  }
  return states;
}

State Tilescape::getStartState() const {
  if (!start_) throw std::runtime_error("Grid has no start state");
  return *start_;
}

void Tilescape::setLivingReward(double reward) {
  // The negated range test also rejects NaN, for which both comparisons are false; a rejected
  // value leaves the reward and the counter unchanged.
  if (!(reward >= -core::kLargestReward && reward <= core::kLargestReward))
    throw std::invalid_argument("the living reward " + core::formatDouble(reward) +
                                " is out of range (it must be from -1e+100 to 1e+100)");
  livingReward_ = reward;
  // Every successful set bumps the counter, even when it sets the same value, which makes
  // SamplingTables::compiles report its tables as stale.
  ++settingsChanged_;
}

void Tilescape::setNoise(double probability) {
  // The same negated test as the living reward: NaN and values outside 0 to 1 throw before noise_
  // or the counter change.
  if (!(probability >= 0 && probability <= 1))
    throw std::invalid_argument("the noise " + core::formatDouble(probability) +
                                " is not a probability (it must be between 0 and 1)");
  noise_ = probability;
  ++settingsChanged_;
}

const Cell& Tilescape::cellOf(const State& state) const {
  if (!grid_.contains(state.x, state.y)) [[unlikely]]
    throwOffGrid(state, grid_);
  return grid_[state.x].unchecked(static_cast<std::size_t>(state.y));
}

void Tilescape::transitionsInto(const State& state, const Action& action, Transitions& out) const {
  const ActionList& legal = getPossibleActions(state);
  std::size_t place = legal.size();
  // Scanning from the end and overwriting place leaves the first matching place; if nothing
  // matches, place stays legal.size() and the call throws.
  for (std::size_t k = legal.size(); k-- > 0;)
    if (legal[k] == action) place = k;
  if (place == legal.size()) throw std::runtime_error("Illegal action!");
  transitionsAt(state, place, out);
}

// The move at place k of moveActions() is the Step k.
void Tilescape::transitionsAt(const State& state, std::size_t k, Transitions& out) const {
  out.count = 0;
  const std::uint8_t shape = shapeOf(state);
  // An exit cell's only outcome is the terminal state with probability 1, whatever k is.
  if (shape & kExitShape) {
    out.items[0] = {TERMINAL_STATE, 1.0};
    out.count = 1;
    return;
  }
  // Only the four cells next to this one are looked at.
  const int x = state.x, y = state.y;
  // A blocked step keeps the agent in place: its outcome is the state itself.
  auto step = [&](Step d, int dx, int dy) { return (shape & (1 << d)) ? state : State::cell(x + dx, y + dy); };
  const std::array<State, 4> next{step(North, 0, 1), step(West, -1, 0), step(South, 0, -1), step(East, 1, 0)};
  const auto outcomes = moveOutcomes(k, next, noise_);
  for (std::size_t i = 0; i < outcomes.count; ++i) out.items[i] = outcomes.items[i];
  out.count = outcomes.count;
}

std::vector<Tilescape::Transition> Tilescape::getTransitionStatesAndProbs(const State& state,
                                                                         const Action& action) const {
  Transitions buffer;
  transitionsInto(state, action, buffer);
  return {buffer.begin(), buffer.end()};
}

void Tilescape::transitionsInto(const State& state, const Action& action, std::vector<Transition>& out) const {
  Transitions buffer;
  transitionsInto(state, action, buffer);
  out.assign(buffer.begin(), buffer.end());
}

Number Tilescape::getReward(const State& state, const Action&, const State&) const {
  // Leaving the terminal state earns nothing. Any other state's reward comes from its cell alone,
  // whatever the action and next state, and a state off the grid throws through cellOf.
  if (state.terminal) return 0.0;
  return rewardOf(cellOf(state));
}

}  // namespace mdplab::gridworld
