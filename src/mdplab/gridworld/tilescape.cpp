#include "mdplab/gridworld/tilescape.hpp"

#include "mdplab/gridworld/samplingTables.hpp"

#include <array>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "mdplab/core/gridActions.hpp"
#include "mdplab/core/numbers.hpp"

namespace mdplab::gridworld {

std::string State::toString() const {
  if (terminal) return std::string(Grid::terminalState);
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

std::ostream& operator<<(std::ostream& out, const State& state) { return out << state.toString(); }

Cell::Cell(const char* text) {
  if (!text) throw std::invalid_argument("not a cell: a null text (use \" \", \"#\", \"S\" or a number)");
  const std::string_view t(text);
  if (t == " ") kind_ = Kind::Empty;
  else if (t == "#") kind_ = Kind::Wall;
  else if (t == "S") kind_ = Kind::Start;
  else throw std::invalid_argument("not a cell: \"" + std::string(t) + "\" (use \" \", \"#\", \"S\" or a number)");
}

std::string Cell::toString() const {
  switch (kind_) {
    case Kind::Empty: return " ";
    case Kind::Wall: return "#";
    case Kind::Start: return "S";
    case Kind::Exit: return std::to_string(reward_);
  }
  return " ";
}

Grid::Grid(int width, int height, Cell initialValue)
    : width(width),
      height(height),
      data_(std::make_shared<std::vector<Column>>(static_cast<std::size_t>(width),
                                                  Column(static_cast<std::size_t>(height), initialValue))) {}

void Grid::throwOffGrid(int x) const {
  throw std::out_of_range("grid column " + std::to_string(x) + " is off a grid " + std::to_string(width) + " wide");
}

Grid::Grid(const Grid& other)
    : width(other.width), height(other.height), data_(std::make_shared<std::vector<Column>>(*other.data_)) {}

Grid& Grid::operator=(const Grid& other) {
  if (this != &other) *this = Grid(other);
  return *this;
}

std::string Grid::toString() const {
  std::string out;
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) out += (*this)[x][static_cast<std::size_t>(y)].toString();
    if (y > 0) out += '\n';
  }
  return out;
}

Grid makeGrid(const std::vector<std::vector<Cell>>& rows) {
  if (rows.empty() || rows.front().empty()) throw std::invalid_argument("a layout needs at least one row and one column");
  const int width = static_cast<int>(rows.front().size());
  const int height = static_cast<int>(rows.size());
  Grid grid(width, height);
  int starts = 0;
  for (int i = 0; i < height; ++i) {
    const auto& row = rows[static_cast<std::size_t>(i)];
    if (static_cast<int>(row.size()) != width)
      throw std::invalid_argument("a layout's rows must be equally long: row " + std::to_string(i) + " has " +
                                  std::to_string(row.size()) + " cells, the first " + std::to_string(width));
    for (int x = 0; x < width; ++x) {
      const Cell& cell = row[static_cast<std::size_t>(x)];
      if (cell.isStart() && ++starts > 1) throw std::invalid_argument("a layout has at most one start cell \"S\"");
      grid[x][static_cast<std::size_t>(height - 1 - i)] = cell;
    }
  }
  return grid;
}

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

void throwOffGrid(const State& state, const Grid& grid) {
  throw std::out_of_range("state " + state.toString() + " is off the " + std::to_string(grid.width) + " x " +
                          std::to_string(grid.height) + " grid");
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

namespace {
std::shared_ptr<Tilescape> layout(std::vector<std::vector<Cell>> rows) {
  return std::make_shared<Tilescape>(rows);
}
}  // namespace

std::shared_ptr<Tilescape> getBookGrid() {
  return layout({{" ", " ", " ", +1},
                 {" ", "#", " ", -1},
                 {"S", " ", " ", " "}});
}

std::shared_ptr<Tilescape> getBridgeGrid() {
  return layout({{"#", -100, -100, -100, -100, -100, "#"},
                 {1, "S", " ", " ", " ", " ", 10},
                 {"#", -100, -100, -100, -100, -100, "#"}});
}

std::shared_ptr<Tilescape> getCliffGrid() {
  return layout({{" ", " ", " ", " ", " "},
                 {"S", " ", " ", " ", 10},
                 {-100, -100, -100, -100, -100}});
}

std::shared_ptr<Tilescape> getCliffGrid2() {
  return layout({{" ", " ", " ", " ", " "},
                 {8, "S", " ", " ", 10},
                 {-100, -100, -100, -100, -100}});
}

std::shared_ptr<Tilescape> getDiscountGrid() {
  return layout({{" ", " ", " ", " ", " "},
                 {" ", "#", " ", " ", " "},
                 {" ", "#", 1, "#", 10},
                 {"S", " ", " ", " ", " "},
                 {-10, -10, -10, -10, -10}});
}

std::shared_ptr<Tilescape> getMazeGrid() {
  return layout({{" ", " ", " ", +1},
                 {"#", "#", " ", "#"},
                 {" ", "#", " ", " "},
                 {" ", "#", "#", " "},
                 {"S", " ", " ", " "}});
}

namespace {
// The built-in layouts by the names users give them (-g, Python's LAYOUTS).
struct NamedLayout {
  std::string_view name;
  std::shared_ptr<Tilescape> (*make)();
};
constexpr std::array<NamedLayout, 6> kNamedLayouts{{{"BookGrid", getBookGrid},
                                                    {"BridgeGrid", getBridgeGrid},
                                                    {"CliffGrid", getCliffGrid},
                                                    {"CliffGrid2", getCliffGrid2},
                                                    {"DiscountGrid", getDiscountGrid},
                                                    {"MazeGrid", getMazeGrid}}};
}  // namespace

const std::vector<std::string>& layoutNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const NamedLayout& layout : kNamedLayouts) all.emplace_back(layout.name);
    return all;
  }();
  return names;
}

std::shared_ptr<Tilescape> makeLayout(std::string_view name) {
  for (const NamedLayout& layout : kNamedLayouts)
    if (layout.name == name) return layout.make();
  return nullptr;
}

TilescapeEnvironment::TilescapeEnvironment(TilescapePtr mdp)
    : tilescape(std::move(mdp)), compiled_(std::make_shared<const SamplingTables>(tilescape)) {
  reset();
}

std::pair<State, Number> TilescapeEnvironment::doAction(const Action& action) {
  const double r = core::random();
  if (!compiled_->compiles(*tilescape)) compiled_ = std::make_shared<const SamplingTables>(tilescape);
  auto result = compiled_->sample(state, action, r);
  state = result.first;
  return result;
}

std::pair<State, Number> TilescapeEnvironment::doAction(ActionRef action) {
  const double r = core::random();
  if (!compiled_->compiles(*tilescape)) compiled_ = std::make_shared<const SamplingTables>(tilescape);
  auto result = compiled_->sample(state, action, r);
  state = result.first;
  return result;
}

std::pair<State, Number> TilescapeEnvironment::getRandomNextState(const State& from, const Action& action,
                                                                  core::RandomSource* random) const {
  const double r = random ? random->random() : core::random();
  if (compiled_->compiles(*tilescape)) return compiled_->sample(from, action, r);
  return SamplingTables(tilescape).sample(from, action, r);
}

QValues agentQValues(const Tilescape& tilescape, ValueAgent& agent) {
  QValues qValues;
  for (const State& state : tilescape.getStates())
    for (const Action& action : tilescape.getPossibleActions(state))
      qValues[{state, action}] = agent.getQValue(state, action);
  return qValues;
}

void printString(std::string_view text) {
  std::cout << text << '\n';
}

}  // namespace mdplab::gridworld
