#include "mdplab/gridworld/tilescape.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/core/gridActions.hpp"
#include "mdplab/core/numbers.hpp"

namespace mdplab::gridworld {

namespace {
const ActionList kNoActions{};
}  // namespace

const ActionList& moveActions() {
  static const ActionList moves{Action(core::kNorth), Action(core::kWest), Action(core::kSouth), Action(core::kEast)};
  return moves;
}

const ActionList& exitActions() {
  static const ActionList exit{Action(core::kExit)};
  return exit;
}

Tilescape::Tilescape(Grid g) : grid_(std::move(g)) {
  const ActionList& exitOnly = exitActions();
  const ActionList& moves = moveActions();
  for (int x = 0; x < grid_.width; ++x)
    for (int y = 0; y < grid_.height; ++y)
      actionsByCell_.push_back(grid_[x][static_cast<std::size_t>(y)].isExit() ? &exitOnly : &moves);
  actionsByCell_.push_back(&kNoActions);
}

std::vector<State> Tilescape::getStates() const {
  std::vector<State> states{TERMINAL_STATE};
  for (int x = 0; x < grid_.width; ++x)
    for (int y = 0; y < grid_.height; ++y)
      if (!grid_[x][static_cast<std::size_t>(y)].isWall()) states.push_back(State::cell(x, y));
  return states;
}

State Tilescape::getStartState() const {
  for (int x = 0; x < grid_.width; ++x)
    for (int y = 0; y < grid_.height; ++y)
      if (grid_[x][static_cast<std::size_t>(y)].isStart()) return State::cell(x, y);
  throw std::runtime_error("Grid has no start state");
}

void Tilescape::setLivingReward(double reward) {
  if (!(reward >= -kLargestLivingReward && reward <= kLargestLivingReward))
    throw std::invalid_argument("the living reward " + core::formatDouble(reward) +
                                " is out of range (it must be from -1e+100 to 1e+100)");
  livingReward_ = reward;
  ++settingsChanged_;
}

void Tilescape::setNoise(double probability) {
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

bool Tilescape::isAllowed(int x, int y) const {
  if (x < 0 || x >= grid_.width || y < 0 || y >= grid_.height) return false;
  return !grid_[x][static_cast<std::size_t>(y)].isWall();
}

// The transition rule; moveKey in compileTilescape.cpp writes it again for the compiled model.
void Tilescape::transitionsInto(const State& state, const Action& action, Transitions& out) const {
  const ActionList& legal = getPossibleActions(state);
  bool offered = false;
  for (const Action& a : legal) offered = offered || a == action;
  if (!offered) throw std::runtime_error("Illegal action!");

  out.count = 0;
  if (cellOf(state).isExit()) {
    out.items[0] = {TERMINAL_STATE, 1.0};
    out.count = 1;
    return;
  }
  // Only the three cells this action can lead to are looked at.
  const int x = state.x, y = state.y;
  auto step = [&](int dx, int dy) { return isAllowed(x + dx, y + dy) ? State::cell(x + dx, y + dy) : state; };
  const double intended = 1 - noise_;
  const double side = noise_ / 2.0;
  std::array<std::pair<State, double>, 3> raw;
  switch (action[0]) {
    case 'n': raw = {{{step(0, 1), intended}, {step(-1, 0), side}, {step(1, 0), side}}}; break;
    case 's': raw = {{{step(0, -1), intended}, {step(-1, 0), side}, {step(1, 0), side}}}; break;
    case 'w': raw = {{{step(-1, 0), intended}, {step(0, 1), side}, {step(0, -1), side}}}; break;
    default: raw = {{{step(1, 0), intended}, {step(0, 1), side}, {step(0, -1), side}}}; break;
  }
  // aggregate: the first entry of a next state fixes its place; later ones add to it.
  for (const auto& [next, probability] : raw) {
    bool merged = false;
    for (std::size_t i = 0; i < out.count; ++i) {
      if (out.items[i].first == next) {
        out.items[i].second += probability;
        merged = true;
        break;
      }
    }
    if (!merged) out.items[out.count++] = {next, 0.0 + probability};
  }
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
  if (state.terminal) return 0.0;
  const Cell& cell = cellOf(state);
  if (cell.isExit()) return cell.reward();
  return livingReward_;
}

}  // namespace mdplab::gridworld
