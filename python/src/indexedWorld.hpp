#pragma once
// What the grid world's and the crawler's numbered views share: the outcome
// of one step, and the arrays every such world offers Python.
#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/core/types.hpp"

namespace mdplab::python {

// Where one step led.
struct Step {
  int state;
  double reward;
  bool terminal;
};

inline bool offers(const core::ActionList& legal, const core::Action& action) {
  return std::find(legal.begin(), legal.end(), action) != legal.end();
}

// The action a model row stands for: the action itself when offered, else
// the first offered one, so that the best value over the actions is unchanged.
inline const core::Action& rowAction(const core::ActionList& legal, const core::Action& action) {
  return offers(legal, action) ? action : legal.front();
}

// A world's state as text: the current state's index, then the generator's
// words in their standard text form; and read back, checked against the
// number of states (std::invalid_argument for anything else).
inline std::string savedState(int current, const core::MersenneTwister& generator) {
  std::ostringstream out;
  out << current << ' ' << generator;
  return out.str();
}
inline std::pair<int, core::MersenneTwister> readSavedState(const std::string& saved, int states) {
  std::istringstream in(saved);
  int current = -1;
  core::MersenneTwister generator;
  in >> current >> generator;
  if (!in || current < 0 || current >= states) throw std::invalid_argument("not a saved state of this environment");
  return {current, generator};
}

// Legal actions as a 0/1 mask over all actions, one row per state.
template <class World>
pybind11::array_t<std::int8_t> actionMasks(const World& world) {
  pybind11::array_t<std::int8_t> masks({world.stateCount(), world.actionCount()});
  std::fill(masks.mutable_data(), masks.mutable_data() + masks.size(), std::int8_t{0});
  auto m = masks.template mutable_unchecked<2>();
  for (int s = 0; s < world.stateCount(); ++s)
    for (const auto& action : world.legalActions(world.stateAt(s))) m(s, world.actionIndex(action)) = 1;
  return masks;
}

// Zero-filled P and R arrays of shape (actions, states, states).
inline std::pair<pybind11::array_t<double>, pybind11::array_t<double>> zeroModel(int actions, int states) {
  pybind11::array_t<double> p({actions, states, states});
  pybind11::array_t<double> r({actions, states, states});
  std::fill(p.mutable_data(), p.mutable_data() + p.size(), 0.0);
  std::fill(r.mutable_data(), r.mutable_data() + r.size(), 0.0);
  return {std::move(p), std::move(r)};
}

// The model as compressed sparse rows, one set per action, filled state by
// state: each action's row of the state gets its entries, then endState()
// closes them all. Columns are sorted within a row; entries to the same next
// state add up. Handed to Python without copying the arrays.
class SparseModel {
 public:
  SparseModel(int actions, int states) : rows_(static_cast<std::size_t>(actions)) {
    for (Rows& rows : rows_) {
      rows.starts.reserve(static_cast<std::size_t>(states) + 1);
      rows.starts.push_back(0);
    }
  }

  void add(int action, int next, double probability, double reward) {
    Rows& rows = rows_[static_cast<std::size_t>(action)];
    const std::size_t begin = static_cast<std::size_t>(rows.starts.back());
    std::size_t at = rows.columns.size();
    for (std::size_t k = begin; k < rows.columns.size(); ++k) {
      if (rows.columns[k] == next) {
        rows.probabilities[k] += probability;
        rows.rewards[k] = reward;
        return;
      }
      if (rows.columns[k] > next && at == rows.columns.size()) at = k;
    }
    const auto offset = static_cast<std::ptrdiff_t>(at);
    rows.columns.insert(rows.columns.begin() + offset, next);
    rows.probabilities.insert(rows.probabilities.begin() + offset, probability);
    rows.rewards.insert(rows.rewards.begin() + offset, reward);
  }

  // Copies the row `from` has just been given into `to`'s row of this state.
  void repeatRow(int from, int to) {
    const Rows& source = rows_[static_cast<std::size_t>(from)];
    for (auto k = static_cast<std::size_t>(source.starts.back()); k < source.columns.size(); ++k)
      add(to, source.columns[k], source.probabilities[k], source.rewards[k]);
  }

  void endState() {
    for (Rows& rows : rows_) rows.starts.push_back(static_cast<std::int64_t>(rows.columns.size()));
  }

  // [(row starts, next states, probabilities, rewards), ...], one per action.
  pybind11::list toPython() && {
    pybind11::list planes;
    for (Rows& rows : rows_)
      planes.append(pybind11::make_tuple(owning(std::move(rows.starts)), owning(std::move(rows.columns)),
                                         owning(std::move(rows.probabilities)), owning(std::move(rows.rewards))));
    return planes;
  }

 private:
  struct Rows {
    std::vector<std::int64_t> starts;
    std::vector<std::int32_t> columns;
    std::vector<double> probabilities;
    std::vector<double> rewards;
  };

  template <class T>
  static pybind11::array_t<T> owning(std::vector<T>&& values) {
    auto* owned = new std::vector<T>(std::move(values));
    pybind11::capsule base(owned, [](void* held) { delete static_cast<std::vector<T>*>(held); });
    return pybind11::array_t<T>(static_cast<pybind11::ssize_t>(owned->size()), owned->data(), base);
  }

  std::vector<Rows> rows_;
};

}  // namespace mdplab::python
