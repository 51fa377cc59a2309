// The grid world's numbered view and its binding: layouts by name or rows,
// steps, the model as arrays, and the text display's tables as strings.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <array>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "bindings.hpp"
#include "episode.hpp"
#include "worldBinding.hpp"
#include "gridWorldCore.hpp"
#include "mdplab/core/gridActions.hpp"
#include "mdplab/core/hugePages.hpp"
#include "mdplab/core/mdp.hpp"
#include "mdplab/gridworld/layoutFile.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/textTilescapeDisplay.hpp"

namespace mdplab::python {

using gridworld::State;

namespace {

// The cells of the MDP's states in its order (that of Tilescape::getStates):
// a place for the terminal state, then the open cells column by column.
std::vector<std::uint32_t> openCells(const gridworld::Grid& grid) {
  const std::size_t height = static_cast<std::size_t>(grid.height);
  const std::size_t cells = static_cast<std::size_t>(grid.width) * height;
  if (cells > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("a grid world of " + std::to_string(cells) + " cells is too large");
  std::size_t open = 1;
  for (int x = 0; x < grid.width; ++x)
    for (const gridworld::Cell& cell : grid[x]) open += cell.isWall() ? 0 : 1;
  std::vector<std::uint32_t> states;
  core::reserveHuge(states, open);
  states.push_back(0);
  for (int x = 0; x < grid.width; ++x) {
    const gridworld::Grid::Column& column = grid[x];
    for (std::size_t y = 0; y < height; ++y)
      if (!column.unchecked(y).isWall())
        states.push_back(static_cast<std::uint32_t>(static_cast<std::size_t>(x) * height + y));
  }
  return states;
}

}  // namespace

GridWorldCore::GridWorldCore(std::shared_ptr<gridworld::Tilescape> world, double noise, double livingReward)
    : tilescape_([&] {
        world->setNoise(noise);
        world->setLivingReward(livingReward);
        return std::move(world);
      }()),
      cells_(openCells(tilescape_->grid())),
      indices_([this] {
        const gridworld::Grid& grid = tilescape_->grid();
        const std::size_t cells = static_cast<std::size_t>(grid.width) * static_cast<std::size_t>(grid.height);
        std::vector<int> indices;
        core::reserveHuge(indices, cells);
        indices.assign(cells, -1);
        for (std::size_t i = 1; i < cells_.size(); ++i) indices[cells_[i]] = static_cast<int>(i);
        return indices;
      }()),
      dynamics_(*tilescape_, cells_, indices_),
      start_(indexOf(tilescape_->getStartState())),
      current_(start_) {}

const core::ActionList& GridWorldCore::actions() {
  static const core::ActionList names = [] {
    core::ActionList all = gridworld::moveActions();
    all.insert(all.end(), gridworld::exitActions().begin(), gridworld::exitActions().end());
    return all;
  }();
  return names;
}

int GridWorldCore::indexOf(const State& state) const {
  if (state.isTerminal()) return 0;
  const gridworld::Grid& grid = tilescape_->grid();
  const int index = grid.contains(state.x, state.y)
                        ? indices_[static_cast<std::size_t>(state.x) * static_cast<std::size_t>(grid.height) +
                                   static_cast<std::size_t>(state.y)]
                        : -1;
  if (index < 0) throw std::out_of_range("not a state of this grid: " + state.toString());
  return index;
}

State GridWorldCore::stateAt(int index) const {
  if (index < 0 || index >= stateCount())
    throw std::out_of_range("state index " + std::to_string(index) + " is outside [0, " +
                            std::to_string(stateCount()) + ")");
  if (index == 0) return gridworld::TERMINAL_STATE;
  const auto height = static_cast<std::uint32_t>(tilescape_->grid().height);
  const std::uint32_t cell = cells_[static_cast<std::size_t>(index)];
  return State::cell(static_cast<int>(cell / height), static_cast<int>(cell % height));
}

const core::Action& GridWorldCore::actionAt(int index) const {
  if (index < 0 || index >= actionCount())
    throw std::out_of_range("action " + std::to_string(index) + " is outside [0, " + std::to_string(actionCount()) +
                            ")");
  return actions()[static_cast<std::size_t>(index)];
}

int GridWorldCore::actionIndex(const core::Action& action) const {
  for (int i = 0; i < actionCount(); ++i)
    if (actions()[static_cast<std::size_t>(i)] == action) return i;
  throw std::invalid_argument("not an action of the grid world: " + action);
}

int GridWorldCore::reset() {
  current_ = start_;
  return current_;
}

Step GridWorldCore::step(int action) {
  agents::checkedAction(action, actionCount());
  if (dynamics_.ends(current_)) throw std::logic_error("the episode has ended: call reset() before stepping again");
  if (refuseIllegal_ && !dynamics_.offers(current_, action))
    throw std::invalid_argument("action " + std::to_string(action) + " (" + actionAt(action) + ") is not offered in state " +
                                stateAt(current_).toString());
  const gridworld::GridDynamics::Outcome outcome = dynamics_.step(current_, takenAction(current_, action), generator_);
  current_ = outcome.state;
  return {outcome.state, outcome.reward, outcome.terminal};
}

std::string GridWorldCore::saveState() const { return savedState(current_, generator_); }

void GridWorldCore::restoreState(const std::string& saved) {
  std::tie(current_, generator_) = readSavedState(saved, stateCount());
}

namespace {

namespace py = pybind11;

using CellText = std::variant<int, std::string>;

gridworld::Cell cellOf(const CellText& text) {
  if (const int* reward = std::get_if<int>(&text)) return gridworld::Cell(*reward);
  return gridworld::Cell(std::get<std::string>(text).c_str());
}

std::unique_ptr<GridWorldCore> fromName(const std::string& name, double noise, double livingReward) {
  // A built-in name first, then a layout file; a faulty file names its place.
  std::shared_ptr<gridworld::Tilescape> layout;
  try {
    layout = gridworld::namedOrFileLayout(name);
  } catch (const gridworld::LayoutFileError& error) {
    throw std::invalid_argument(error.what());
  }
  if (!layout) throw std::invalid_argument("unknown layout: " + name);
  return std::make_unique<GridWorldCore>(std::move(layout), noise, livingReward);
}

// Rows of cells, each cell read by cellOf, into a world.
template <class Rows, class CellOf>
std::unique_ptr<GridWorldCore> fromCells(const Rows& rows, CellOf cellOf, double noise, double livingReward) {
  std::vector<std::vector<gridworld::Cell>> cells;
  cells.reserve(rows.size());
  for (const auto& row : rows) {
    if (row.size() != rows.front().size())
      throw std::invalid_argument("every row of a layout needs the same number of cells");
    auto& cellRow = cells.emplace_back();
    cellRow.reserve(row.size());
    for (const auto& text : row) cellRow.push_back(cellOf(text));
  }
  return std::make_unique<GridWorldCore>(std::make_shared<gridworld::Tilescape>(cells), noise, livingReward);
}

std::unique_ptr<GridWorldCore> fromRows(const std::vector<std::vector<CellText>>& rows, double noise,
                                        double livingReward) {
  return fromCells(rows, cellOf, noise, livingReward);
}

// Rows written as text, a character per cell, read as the lines of a layout
// file are (exits of one digit, '.' for an open cell, ';' starting a
// comment), every space an open cell; without a Python object per cell,
// which for millions of cells costs seconds.
std::unique_ptr<GridWorldCore> fromTextRows(const std::vector<std::string>& rows, double noise, double livingReward) {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].find_first_of("\r\n") != std::string::npos)
      throw std::invalid_argument("row " + std::to_string(i + 1) + " of the layout holds a line end");
    text += rows[i];
    text += '\n';
  }
  auto parsed = gridworld::parseLayout(text, "rows", gridworld::LayoutCells::Characters);
  if (const auto* error = std::get_if<gridworld::LayoutError>(&parsed)) throw std::invalid_argument(error->toString());
  return std::make_unique<GridWorldCore>(std::make_shared<gridworld::Tilescape>(std::get<gridworld::Grid>(std::move(parsed))),
                                         noise, livingReward);
}

// P[a, s, s'] and R[a, s, s']. The terminal state loops onto itself paying
// nothing; an action a state does not offer repeats the row of the first
// action it does offer, so that the best value over the actions is the MDP's.
py::tuple modelArrays(const GridWorldCore& world) {
  const int n = world.stateCount();
  const int actions = world.actionCount();
  auto [p, r] = zeroModel(actions, n);
  auto pv = p.mutable_unchecked<3>();
  auto rv = r.mutable_unchecked<3>();
  const auto& model = *world.tilescape();
  gridworld::Transitions outcomes;
  for (int s = 0; s < n; ++s) {
    const State& state = world.stateAt(s);
    const auto& legal = model.getPossibleActions(state);
    for (int a = 0; a < actions; ++a) {
      if (legal.empty()) {
        pv(a, s, s) = 1.0;
        continue;
      }
      const core::Action& taken = rowAction(legal, world.actionAt(a));
      model.transitionsInto(state, taken, outcomes);
      for (const auto& [next, probability] : outcomes) {
        const int t = world.indexOf(next);
        pv(a, s, t) += probability;
        rv(a, s, t) = model.getReward(state, taken, next).value();
      }
    }
  }
  return py::make_tuple(p, r);
}

// The same model as compressed rows per action, straight from the step
// tables. An action a state does not offer stays there paying the living
// reward, as step does, unless illegal actions are refused or the state is
// an exit cell: then it repeats the row of the first offered action (the
// exit's in an exit cell), as modelArrays does.
py::list sparseModel(const GridWorldCore& world, SparseModel::Part part) {
  const gridworld::GridDynamics& dynamics = world.dynamics();
  const int n = world.stateCount();
  const int actions = world.actionCount();
  SparseModel model(actions, n, 3, part);
  {
  py::gil_scoped_release released;
  for (int s = 0; s < n; ++s) {
    int first = -1;
    for (int a = 0; a < actions && !dynamics.ends(s); ++a) {
      if (!dynamics.offers(s, a)) continue;
      if (first < 0) first = a;
      for (int k = 0; k < dynamics.outcomeCount(s, a); ++k)
        model.add(a, dynamics.outcomeState(s, a, k), dynamics.outcomeProbability(s, a, k), dynamics.reward(s));
    }
    for (int a = 0; a < actions; ++a) {
      if (dynamics.ends(s)) model.add(a, s, 1.0, 0.0);
      else if (dynamics.offers(s, a)) continue;
      else if (world.refusesIllegalActions() || dynamics.offers(s, GridWorldCore::kExitAction)) model.repeatRow(first, a);
      else model.add(a, s, 1.0, dynamics.livingReward());
    }
    model.endState();
  }
  }
  return std::move(model).toPython();
}

std::optional<State> stateOrNothing(const GridWorldCore& world, std::optional<int> index) {
  if (!index) return std::nullopt;
  return world.stateAt(*index);
}

// The value table the text display prints, for values and a policy by index
// (policy -1: no action).
std::string valueTable(const GridWorldCore& world, py::array_t<double, py::array::c_style | py::array::forcecast> values,
                       py::array_t<int, py::array::c_style | py::array::forcecast> policy, std::optional<int> current) {
  if (values.ndim() != 1 || values.shape(0) != world.stateCount() || policy.ndim() != 1 ||
      policy.shape(0) != world.stateCount())
    throw std::invalid_argument("values and policy need one entry per state (" + std::to_string(world.stateCount()) +
                                ")");
  gridworld::Values table;
  gridworld::Policy actions;
  auto v = values.unchecked<1>();
  auto pi = policy.unchecked<1>();
  for (int s = 0; s < world.stateCount(); ++s) {
    table[world.stateAt(s)] = v(s);
    if (pi(s) >= 0) actions[world.stateAt(s)] = world.actionAt(pi(s));
  }
  std::ostringstream out;
  gridworld::prettyPrintValues(*world.tilescape(), table, actions, stateOrNothing(world, current), out);
  return out.str();
}

}  // namespace

void bindGridWorld(py::module_& module) {
  py::class_<GridWorldCore> type(module, "GridWorldCore",
                            "A grid world by numbers: states in the MDP's order, the terminal state first");
  type
      .def(py::init(&fromName), py::arg("name"), py::arg("noise"), py::arg("living_reward"))
      .def(py::init(&fromRows), py::arg("rows"), py::arg("noise"), py::arg("living_reward"))
      .def_static("from_text_rows", &fromTextRows, py::arg("rows"), py::arg("noise"), py::arg("living_reward"),
                  "Rows of ASCII text, a character per cell")
      .def_property_readonly_static("actions", [](py::object) { return GridWorldCore::actions(); })
      .def("seed", &GridWorldCore::seed, py::arg("seed"))
      .def("restore_state", &GridWorldCore::restoreState, py::arg("saved"))
      .def("state_of",
           [](const GridWorldCore& world, int index) -> py::object {
             const State& state = world.stateAt(index);
             if (state.isTerminal()) return py::str(std::string(gridworld::Grid::terminalState));
             return py::make_tuple(state.x, state.y);
           },
           py::arg("index"))
      .def("index_of", [](const GridWorldCore& world, int x, int y) { return world.indexOf(State::cell(x, y)); },
           py::arg("x"), py::arg("y"))
      .def_property_readonly("terminal_index",
                             [](const GridWorldCore& world) { return world.indexOf(gridworld::TERMINAL_STATE); })
      .def("layout_text", [](const GridWorldCore& world) { return world.tilescape()->grid().toString(); })
      .def("render",
           [](const GridWorldCore& world, std::optional<int> current) {
             std::ostringstream out;
             gridworld::prettyPrintNullValues(*world.tilescape(), stateOrNothing(world, current), out);
             return out.str();
           },
           py::arg("current") = py::none())
      .def("value_table", &valueTable, py::arg("values"), py::arg("policy"), py::arg("current") = py::none());
  bindNumberedWorld(type, &modelArrays, &sparseModel);
  bindEpisode<GridWorldCore>(module, type, "GridEpisode");
  // The layout and action names, for the Python side to take from here.
  module.attr("LAYOUTS") = py::tuple(py::cast(gridworld::layoutNames()));
  // The largest reward magnitude taken, as tilescape -r takes it: Q-values
  // and values of rewards beyond it could overflow.
  module.attr("LARGEST_REWARD") = core::kLargestReward;
  constexpr std::array<std::pair<const char*, std::string_view>, 5> actionNames{
      {{"NORTH", core::kNorth}, {"WEST", core::kWest}, {"SOUTH", core::kSouth}, {"EAST", core::kEast},
       {"EXIT", core::kExit}}};
  for (const auto& [name, action] : actionNames) module.attr(name) = py::str(action.data(), action.size());
}

}  // namespace mdplab::python
