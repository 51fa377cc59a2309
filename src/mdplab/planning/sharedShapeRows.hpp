#pragma once
// The rows of a tabular model compiled from an MDP, stored by shape: per
// state its actions in the MDP's order (each with the model's number of
// the action), per action its outcomes with probability, reward and
// next-state index. The action lists are stored once per distinct shape,
// with next states relative to the state (on a grid almost every cell has
// the shape of its neighbours), so a sweep streams four bytes per state
// besides the values. A backup performs exactly the floating-point
// operations of the Counter-based Q-value, in the same order, so both give
// the same bits.
//
// The rows are filled by their Builder: through the MDP interface
// (compileMdp.hpp), or by an MDP that knows its own structure
// (DirectCompilation). Their sweeps run the kernels of sweepKernels.hpp.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mdplab/core/hashing.hpp"
#include "mdplab/core/hugePages.hpp"
#include "mdplab/planning/sweepKernels.hpp"

namespace mdplab::planning {

using core::hashCombine;
using core::reserveHuge;

// For each state, the states with a transition of non-zero probability
// into it, each once, in state order.
struct Predecessors {
  std::vector<std::uint32_t> start;  // state s's predecessors are list[start[s] .. start[s + 1])
  std::vector<std::uint32_t> list;
  const std::uint32_t* begin(std::size_t s) const { return list.data() + start[s]; }
  const std::uint32_t* end(std::size_t s) const { return list.data() + start[s + 1]; }
};

// The largest Q-value of a state and the action attaining it first, or
// (0, -1) for a state without actions.
struct Greedy {
  double value;
  int action;
};

// Calls f(from, next) once per distinct pair of states with a transition of
// non-zero probability, "from" in increasing order, where forEachNext(s, g)
// calls g(next, probability) for every outcome of every action of s: the
// predecessors of every state, whatever the rows' storage.
template <class ForEachNext>
Predecessors predecessorsOf(std::size_t n, ForEachNext&& forEachNext) {
  Predecessors result;
  result.start.assign(n + 1, 0);
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> last;
  // Counts first, then fills; "last" drops a second entry of the same predecessor.
  auto forEachEdge = [&](auto&& f) {
    last.assign(n, kNone);
    for (std::size_t s = 0; s < n; ++s) {
      const auto from = static_cast<std::uint32_t>(s);
      forEachNext(s, [&](std::size_t next, double probability) {
        if (probability == 0.0 || last[next] == from) return;
        last[next] = from;
        f(from, next);
      });
    }
  };
  forEachEdge([&](std::uint32_t, std::size_t next) { ++result.start[next + 1]; });
  for (std::size_t s = 0; s < n; ++s) result.start[s + 1] += result.start[s];
  result.list.resize(result.start[n]);
  std::vector<std::uint32_t> fill(result.start.begin(), result.start.end() - 1);
  forEachEdge([&](std::uint32_t from, std::size_t next) { result.list[fill[next]++] = from; });
  return result;
}

class SharedShapeRows {
 public:
  using Index = std::uint32_t;
  // A state's shape as key words: per action the model's number of the
  // action and its outcome count, then per outcome the probability's bits,
  // the reward's bits and the next state's index minus the state's own.
  using ShapeKey = std::vector<std::uint64_t>;

 private:
  struct ShapeHash {
    std::size_t operator()(const ShapeKey& key) const {
      std::size_t h = key.size();
      for (std::uint64_t word : key) h = hashCombine(h, std::hash<std::uint64_t>{}(word));
      return h;
    }
  };

 public:
  // Fills the arrays state by state, in the MDP's order (below).
  class Builder;

  std::size_t size() const { return shape_.size(); }
  bool isTerminal(std::size_t s) const { return terminal_[s] != 0; }
  // Distinct shapes: the states' action and outcome lists, next states relative.
  std::size_t shapes() const { return shapeFirstAction_.size() - 1; }
  // Stored outcomes, over all shapes.
  std::size_t outcomes() const { return outcomes_.size(); }

  // The largest Q-value of state s under the values v, 0 without actions.
  double backup(std::size_t s, double discount, const double* v) const {
    const Index shape = shape_[s];
    Index a = shapeFirstAction_[shape];
    const Index last = shapeFirstAction_[shape + 1];
    if (a == last) return 0.0;
    const double* here = v + s;
    double best = qValueAt(a, discount, here);
    for (++a; a < last; ++a) {
      const double q = qValueAt(a, discount, here);
      if (q > best) best = q;
    }
    return best;
  }

  // backup() and the model's number of the first action, in state s's list
  // (the MDP's order), with the largest Q-value: ties to the earliest.
  Greedy greedy(std::size_t s, double discount, const double* v) const {
    const Index shape = shape_[s];
    const Index first = shapeFirstAction_[shape];
    const Index last = shapeFirstAction_[shape + 1];
    if (first == last) return {0.0, -1};
    const double* here = v + s;
    Index best = first;
    double bestQ = qValueAt(first, discount, here);
    for (Index a = first + 1; a < last; ++a) {
      const double q = qValueAt(a, discount, here);
      if (q > bestQ) {
        bestQ = q;
        best = a;
      }
    }
    return {bestQ, static_cast<int>(actionNumber_[best])};
  }

  // Whether state s offers the action of the model's number a.
  bool offers(std::size_t s, std::size_t a) const { return slotOf(s, a) != kNone; }
  // Q(s, a) under the values v; s must offer a.
  double qValue(std::size_t s, std::size_t a, double discount, const double* v) const {
    return qValueAt(slotOf(s, a), discount, v + s);
  }
  // The outcomes of action a in state s (none where s does not offer it).
  std::size_t outcomeCount(std::size_t s, std::size_t a) const {
    const Index slot = slotOf(s, a);
    return slot == kNone ? 0 : actionFirstOutcome_[slot + 1] - actionFirstOutcome_[slot];
  }
  // Calls f(next, probability, reward) for the outcomes of action a in
  // state s, in the MDP's order; an f that returns bool stops at false.
  template <class F>
  void forEachOutcome(std::size_t s, std::size_t a, F&& f) const {
    const Index slot = slotOf(s, a);
    if (slot == kNone) return;
    for (Index o = actionFirstOutcome_[slot]; o < actionFirstOutcome_[slot + 1]; ++o) {
      const kernels::Outcome& outcome = outcomes_[o];
      const auto next = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(s) + outcome.offset);
      if constexpr (std::is_same_v<decltype(f(next, outcome.probability, outcome.reward)), bool>) {
        if (!f(next, outcome.probability, outcome.reward)) return;
      } else {
        f(next, outcome.probability, outcome.reward);
      }
    }
  }
  // Calls f(next, probability) for every outcome of every action of s.
  template <class F>
  void forEachNext(std::size_t s, F&& f) const {
    const Index shape = shape_[s];
    for (Index o = actionFirstOutcome_[shapeFirstAction_[shape]]; o < actionFirstOutcome_[shapeFirstAction_[shape + 1]];
         ++o)
      f(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(s) + outcomes_[o].offset), outcomes_[o].probability);
  }

  // One synchronous sweep: out[s] = backup(s) under v, for every state.
  void sweep(double discount, const std::vector<double>& v, std::vector<double>& out) const {
    sweep<false>(discount, v.data(), out.data(), 0, size());
  }

  // out[s] = backup(s) under v for the states in [begin, end). Each run of
  // consecutive states of one shape goes through together, several states
  // at a time in vector registers: each lane does the scalar operations, in
  // their order, so any split of the states into ranges gives the same bits.
  // With Measure, returns the largest |out[s] - v[s]| of the range (0
  // otherwise).
  template <bool Measure>
  double sweep(double discount, const double* v, double* out, std::size_t begin, std::size_t end) const {
    double change = 0.0;
    auto run = std::upper_bound(runStart_.begin(), runStart_.end(), begin) - 1;
    for (std::size_t first = begin; first < end; first = *run) {
      const std::size_t last = std::min<std::size_t>(*++run, end);
      sweepRun(shape_[first], first, last - first, discount, v, out);
      if constexpr (Measure)
        for (std::size_t s = first; s < last; ++s) change = std::max(change, std::fabs(out[s] - v[s]));
    }
    return change;
  }

  // Bytes held by the compiled arrays.
  std::size_t memoryBytes() const {
    return shape_.capacity() * sizeof(Index) + terminal_.capacity() + shapeFirstAction_.capacity() * sizeof(Index) +
           actionFirstOutcome_.capacity() * sizeof(Index) + actionNumber_.capacity() * sizeof(Index) +
           outcomes_.capacity() * sizeof(Outcome) + form_.capacity() + runStart_.capacity() * sizeof(Index);
  }

  // The same shapes, actions and outcomes, bit for bit.
  friend bool operator==(const SharedShapeRows& a, const SharedShapeRows& b) {
    return a.shape_ == b.shape_ && a.terminal_ == b.terminal_ && a.shapeFirstAction_ == b.shapeFirstAction_ &&
           a.actionFirstOutcome_ == b.actionFirstOutcome_ && a.actionNumber_ == b.actionNumber_ &&
           a.outcomes_.size() == b.outcomes_.size() &&
           (a.outcomes_.empty() ||
            std::memcmp(a.outcomes_.data(), b.outcomes_.data(), a.outcomes_.size() * sizeof(Outcome)) == 0);
  }

 private:
  static constexpr std::size_t kLimit = std::numeric_limits<Index>::max();
  static constexpr Index kNone = std::numeric_limits<Index>::max();

  using Outcome = kernels::Outcome;

  static void checkStateCount(std::size_t n) {
    if (n >= kLimit) throw std::length_error("value iteration: too many states for one MDP");
  }

  // No states yet: the Builder's to fill.
  SharedShapeRows() : shapeFirstAction_{0}, actionFirstOutcome_{0} {}

  void addShape(const ShapeKey& key) {
    for (std::size_t i = 0; i < key.size();) {
      actionNumber_.push_back(static_cast<Index>(key[i++]));
      const std::size_t count = key[i++];
      for (std::size_t k = 0; k < count; ++k, i += 3)
        outcomes_.push_back(Outcome{std::bit_cast<double>(key[i]), std::bit_cast<double>(key[i + 1]),
                                    static_cast<std::ptrdiff_t>(static_cast<std::int64_t>(key[i + 2]))});
      if (outcomes_.size() >= kLimit) throw std::length_error("value iteration: too many transitions for one MDP");
      actionFirstOutcome_.push_back(static_cast<Index>(outcomes_.size()));
    }
    if (actionFirstOutcome_.size() >= kLimit) throw std::length_error("value iteration: too many actions for one MDP");
    shapeFirstAction_.push_back(static_cast<Index>(actionFirstOutcome_.size() - 1));
  }

  // The slot of the model's action a among state s's actions, kNone where s
  // does not offer it.
  Index slotOf(std::size_t s, std::size_t a) const {
    const Index shape = shape_[s];
    for (Index slot = shapeFirstAction_[shape]; slot < shapeFirstAction_[shape + 1]; ++slot)
      if (actionNumber_[slot] == a) return slot;
    return kNone;
  }

  // kernels::qValue() of the action in that slot; "here" points at the state's own value.
  double qValueAt(Index slot, double discount, const double* here) const {
    return kernels::qValue(outcomes_.data() + actionFirstOutcome_[slot],
                           outcomes_.data() + actionFirstOutcome_[slot + 1], discount, here);
  }
  // The runs of states of one shape, and the form of each shape.
  void index() {
    runStart_.clear();
    for (std::size_t s = 0; s < size(); ++s)
      if (s == 0 || shape_[s] != shape_[s - 1]) runStart_.push_back(static_cast<Index>(s));
    runStart_.push_back(static_cast<Index>(size()));
    form_.assign(shapes(), kernels::kGeneral);
    for (std::size_t k = 0; k < shapes(); ++k) {
      const Index first = shapeFirstAction_[k], last = shapeFirstAction_[k + 1];
      auto uniform = [&](Index actions, Index outcomes) {
        if (last - first != actions) return false;
        for (Index a = first; a < last; ++a)
          if (actionFirstOutcome_[a + 1] - actionFirstOutcome_[a] != outcomes) return false;
        return true;
      };
      if (uniform(4, 3)) form_[k] = kernels::kFourByThree;
      else if (uniform(1, 1)) form_[k] = kernels::kOneByOne;
    }
  }

  // backup() of the count states from first on, all of the given shape.
  void sweepRun(Index shape, std::size_t first, std::size_t count, double discount, const double* v,
                double* out) const {
    switch (form_[shape]) {
      case kernels::kFourByThree: return sweepUniform<4, 3>(shape, first, count, discount, v, out);
      case kernels::kOneByOne: return sweepUniform<1, 1>(shape, first, count, discount, v, out);
      default:
        for (std::size_t done = 0; done < count; done += kernels::kBlock) {
          const std::size_t from = first + done;
          kernels::sweepBlock(outcomes_.data(), actionFirstOutcome_.data(), shapeFirstAction_[shape],
                              shapeFirstAction_[shape + 1], discount, v + from, out + from,
                              std::min(kernels::kBlock, count - done));
        }
    }
  }

  // sweepRun() for a shape of Actions actions of Outcomes outcomes each; the
  // states past the kernel's last whole group are backed up one by one.
  template <int Actions, int Outcomes>
  void sweepUniform(Index shape, std::size_t first, std::size_t count, double discount, const double* v,
                    double* out) const {
    const Outcome* outcomes = outcomes_.data() + actionFirstOutcome_[shapeFirstAction_[shape]];
    const std::size_t done =
        kernels::sweepUniform<Actions, Outcomes>(outcomes, discount, v + first, out + first, count);
    for (std::size_t s = first + done; s < first + count; ++s) out[s] = backup(s, discount, v);
  }

  std::vector<Index> shape_;  // per state
  std::vector<std::uint8_t> terminal_;  // per state
  std::vector<Index> shapeFirstAction_;    // shape k's actions are [shapeFirstAction_[k], shapeFirstAction_[k + 1])
  std::vector<Index> actionFirstOutcome_;  // action a's outcomes are [actionFirstOutcome_[a], actionFirstOutcome_[a + 1])
  std::vector<Index> actionNumber_;        // per action slot, the model's number of the action
  std::vector<Outcome> outcomes_;
  std::vector<std::uint8_t> form_;  // per shape
  std::vector<Index> runStart_;     // the first state of each run of one shape, then size()
};

// Fills the arrays state by state, in the MDP's order; states of one
// shape share its entry, the shapes numbered by first appearance.
class SharedShapeRows::Builder {
 public:
  // Refuses more states than the rows can number.
  static void checkStates(std::size_t states) { checkStateCount(states); }
  // Room for that many states.
  explicit Builder(std::size_t states = 0) {
    checkStateCount(states);
    reserveHuge(model_.shape_, states);
    reserveHuge(model_.terminal_, states);
  }
  // The number of the shape with that key, added when new.
  Index shape(const ShapeKey& key) {
    const auto [entry, added] = shapeIndex_.try_emplace(key, static_cast<Index>(model_.shapes()));
    if (added) model_.addShape(key);
    return entry->second;
  }
  // The next state: its shape's number and whether it is terminal.
  void append(Index shape, bool terminal) {
    model_.shape_.push_back(shape);
    model_.terminal_.push_back(terminal ? 1 : 0);
  }
  // The rows of the states appended, one per state.
  SharedShapeRows finish() && {
    model_.index();
    return std::move(model_);
  }

 private:
  SharedShapeRows model_;
  std::unordered_map<ShapeKey, Index, ShapeHash> shapeIndex_;
};

}  // namespace mdplab::planning
