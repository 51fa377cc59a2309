#pragma once
// What the grid world's and the crawler's numbered views share: the outcome
// of one step, and the arrays every such world offers Python.
#include <pybind11/numpy.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/agents/numberedEpisode.hpp"
#include "mdplab/core/mersenneTwister.hpp"
#include "mdplab/core/types.hpp"

namespace mdplab::python {

// Where one step led.
using Step = agents::NumberedOutcome;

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

// Zero-filled P and R arrays of shape (actions, states, states).
inline std::pair<pybind11::array_t<double>, pybind11::array_t<double>> zeroModel(int actions, int states) {
  pybind11::array_t<double> p({actions, states, states});
  pybind11::array_t<double> r({actions, states, states});
  std::fill(p.mutable_data(), p.mutable_data() + p.size(), 0.0);
  std::fill(r.mutable_data(), r.mutable_data() + r.size(), 0.0);
  return {std::move(p), std::move(r)};
}

// A fixed-capacity array for a big result handed to NumPy: its memory asks
// the kernel for huge pages, so that filling hundreds of megabytes does not
// pay a page fault every 4 kB.
template <class T>
class BigArray {
 public:
  explicit BigArray(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {
    constexpr std::size_t huge = std::size_t{2} << 20;
    if (capacity_ * sizeof(T) < 2 * huge) {  // small: ordinary pages
      data_ = static_cast<T*>(std::malloc(capacity_ * sizeof(T)));
      if (!data_) throw std::bad_alloc();
      return;
    }
    const std::size_t bytes = (capacity_ * sizeof(T) + huge - 1) / huge * huge;
    data_ = static_cast<T*>(std::aligned_alloc(huge, bytes));
    if (!data_) throw std::bad_alloc();
    ::madvise(data_, bytes, MADV_HUGEPAGE);
  }
  BigArray(const BigArray&) = delete;
  BigArray& operator=(const BigArray&) = delete;
  ~BigArray() { std::free(data_); }

  std::size_t size() const { return size_; }
  T& operator[](std::size_t k) { return data_[k]; }
  T back() const { return data_[size_ - 1]; }
  void push_back(T value) { data_[size_++] = value; }
  // count copies of value at the end.
  void append(std::size_t count, T value) {
    std::fill(data_ + size_, data_ + size_ + count, value);
    size_ += count;
  }
  // Inserts value before place k (k <= size()).
  void insert(std::size_t k, T value) {
    for (std::size_t i = size_; i > k; --i) data_[i] = data_[i - 1];
    data_[k] = value;
    ++size_;
  }

  // A NumPy array over the first size() entries, owning the memory from now
  // on; of the given shape, which holds size() entries, or else flat.
  pybind11::array_t<T> release(std::vector<pybind11::ssize_t> shape = {}) {
    if (shape.empty()) shape.push_back(static_cast<pybind11::ssize_t>(size_));
    T* data = std::exchange(data_, nullptr);
    pybind11::capsule base(data, [](void* held) { std::free(held); });
    return pybind11::array_t<T>(std::move(shape), data, base);
  }

 private:
  std::size_t capacity_;
  std::size_t size_ = 0;
  T* data_;
};

// A NumPy array over a vector's elements, owning the vector from now on: no copy.
template <class T>
pybind11::array_t<T> arrayOwning(std::vector<T>&& elements) {
  auto held = std::make_unique<std::vector<T>>(std::move(elements));
  pybind11::capsule base(held.get(), [](void* owned) { delete static_cast<std::vector<T>*>(owned); });
  std::vector<T>& owned = *held.release();
  return pybind11::array_t<T>(static_cast<pybind11::ssize_t>(owned.size()), owned.data(), base);
}

// Legal actions as a 0/1 mask over all actions, one row per state, on huge
// pages (a large world's masks are tens of megabytes).
template <class World>
pybind11::array_t<std::int8_t> actionMasks(const World& world) {
  const auto states = static_cast<std::size_t>(world.stateCount());
  const auto actions = static_cast<std::size_t>(world.actionCount());
  BigArray<std::int8_t> masks(states * actions);
  masks.append(states * actions, std::int8_t{0});
  // Legal lists live unchanged as long as the world, one per kind of state:
  // each one's action indices are looked up by name once.
  std::vector<std::pair<const core::ActionList*, std::vector<int>>> known;
  for (int s = 0; s < world.stateCount(); ++s) {
    const core::ActionList& legal = [&]() -> const core::ActionList& {
      if constexpr (requires { world.legalActionsAt(s); }) return world.legalActionsAt(s);  // no state made
      else return world.legalActions(world.stateAt(s));
    }();
    auto found = std::find_if(known.begin(), known.end(), [&](const auto& k) { return k.first == &legal; });
    if (found == known.end() || found->second.size() != legal.size()) {
      std::vector<int> indices;
      for (const auto& action : legal) indices.push_back(world.actionIndex(action));
      known.emplace_back(&legal, std::move(indices));
      found = std::prev(known.end());
    }
    for (const int a : found->second) masks[static_cast<std::size_t>(s) * actions + static_cast<std::size_t>(a)] = 1;
  }
  return masks.release({static_cast<pybind11::ssize_t>(states), static_cast<pybind11::ssize_t>(actions)});
}

// One of the model's arrays, P or R, as compressed sparse rows per action,
// filled state by state: each action's row of the state gets its entries,
// then endState() closes them all. Columns are sorted within a row; entries
// to the same next state add their probabilities (P) or keep the last
// reward (R). `widest` bounds the entries of a row; the arrays go to Python
// without a copy.
class SparseModel {
 public:
  enum class Part { transitions, rewards };

  SparseModel(int actions, int states, std::size_t widest, Part part) : part_(part) {
    const auto rows = static_cast<std::size_t>(states);
    for (int a = 0; a < actions; ++a) rows_.push_back(std::make_unique<Rows>(rows, rows * widest));
  }

  void add(int action, int next, double probability, double reward) {
    Rows& rows = *rows_[static_cast<std::size_t>(action)];
    const double value = part_ == Part::transitions ? probability : reward;
    const auto begin = static_cast<std::size_t>(rows.starts.back());
    std::size_t at = rows.columns.size();
    for (std::size_t k = begin; k < rows.columns.size(); ++k) {
      if (rows.columns[k] == next) {
        rows.values[k] = part_ == Part::transitions ? rows.values[k] + value : value;
        return;
      }
      if (rows.columns[k] > next && at == rows.columns.size()) at = k;
    }
    rows.columns.insert(at, next);
    rows.values.insert(at, value);
  }

  // Copies the row `from` has just been given into `to`'s row of this state.
  void repeatRow(int from, int to) {
    Rows& source = *rows_[static_cast<std::size_t>(from)];
    Rows& target = *rows_[static_cast<std::size_t>(to)];
    for (auto k = static_cast<std::size_t>(source.starts.back()); k < source.columns.size(); ++k) {
      target.columns.push_back(source.columns[k]);
      target.values.push_back(source.values[k]);
    }
  }

  void endState() {
    for (auto& rows : rows_) rows->starts.push_back(static_cast<std::int64_t>(rows->columns.size()));
  }

  // [(row starts, next states, values), ...], one per action.
  pybind11::list toPython() && {
    pybind11::list planes;
    for (auto& rows : rows_)
      planes.append(pybind11::make_tuple(rows->starts.release(), rows->columns.release(), rows->values.release()));
    return planes;
  }

 private:
  struct Rows {
    Rows(std::size_t states, std::size_t entries) : starts(states + 1), columns(entries), values(entries) {
      starts.push_back(0);
    }
    BigArray<std::int64_t> starts;
    BigArray<std::int32_t> columns;
    BigArray<double> values;
  };

  std::vector<std::unique_ptr<Rows>> rows_;
  Part part_;
};

}  // namespace mdplab::python
