#pragma once
// An MDP compiled once into flat arrays for value iteration: states by index
// in the MDP's order; per state its actions, per action its outcomes with
// probability, reward and next-state index. The action lists are stored once
// per distinct shape, with next states relative to the state (on a grid
// almost every cell has the shape of its neighbours), so a sweep streams
// four bytes per state besides the values. A backup performs exactly the
// floating-point operations of the Counter-based Q-value, in the same
// order, so both give the same bits.
//
// The model is filled by its Builder: through the MDP interface
// (compileMdp.hpp), or by an MDP that knows its own structure
// (DirectCompilation). Its sweeps run the kernels of sweepKernels.hpp.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mdplab/core/hashing.hpp"
#include "mdplab/core/hugePages.hpp"
#include "mdplab/core/mdp.hpp"
#include "mdplab/planning/sweepKernels.hpp"

namespace mdplab::planning {

using core::MarkovDecisionProcess;
using core::hashCombine;
using core::reserveHuge;

template <class State>
class CompiledMdp {
 public:
  using Index = std::uint32_t;
  using Transition = typename MarkovDecisionProcess<State>::Transition;
  // A state's shape as key words: per action its outcome count, then per
  // outcome the probability's bits, the reward's bits and the next state's
  // index minus the state's own.
  using ShapeKey = std::vector<std::uint64_t>;

  // For each state, the states with a transition of non-zero probability
  // into it, each once, in the MDP's order.
  struct Predecessors {
    std::vector<Index> start;  // state s's predecessors are list[start[s] .. start[s + 1])
    std::vector<Index> list;
    const Index* begin(Index s) const { return list.data() + start[s]; }
    const Index* end(Index s) const { return list.data() + start[s + 1]; }
  };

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
  // Only of a model finished with its states.
  const State& state(std::size_t s) const { return states_[s]; }
  // The states by index, taken out: what is left holds no state.
  std::vector<State> takeStates() && { return std::move(states_); }
  bool isTerminal(std::size_t s) const { return terminal_[s] != 0; }
  // Distinct shapes: the states' action and outcome lists, next states relative.
  std::size_t shapes() const { return shapeFirstAction_.size() - 1; }

  // The largest Q-value of state s under the values v, 0 without actions.
  double backup(std::size_t s, double discount, const double* v) const {
    const Index shape = shape_[s];
    Index a = shapeFirstAction_[shape];
    const Index last = shapeFirstAction_[shape + 1];
    if (a == last) return 0.0;
    const double* here = v + s;
    double best = qValue(a, discount, here);
    for (++a; a < last; ++a) {
      const double q = qValue(a, discount, here);
      if (q > best) best = q;
    }
    return best;
  }

  // The place, in state s's list of actions (the MDP's order), of the first
  // action with the largest Q-value under the values v: the action whose
  // value backup() takes, ties to the earliest. -1 without actions.
  int greedyAction(std::size_t s, double discount, const double* v) const {
    const Index shape = shape_[s];
    const Index first = shapeFirstAction_[shape];
    const Index last = shapeFirstAction_[shape + 1];
    if (first == last) return -1;
    const double* here = v + s;
    Index best = first;
    double bestQ = qValue(first, discount, here);
    for (Index a = first + 1; a < last; ++a) {
      const double q = qValue(a, discount, here);
      if (q > bestQ) {
        bestQ = q;
        best = a;
      }
    }
    return static_cast<int>(best - first);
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

  Predecessors predecessors() const {
    const std::size_t n = size();
    Predecessors result;
    result.start.assign(n + 1, 0);
    std::vector<Index> last(n, kNone);
    // Counts first, then fills; "last" drops a second entry of the same predecessor.
    forEachEdge(last, [&](Index, Index next) { ++result.start[next + 1]; });
    for (std::size_t s = 0; s < n; ++s) result.start[s + 1] += result.start[s];
    result.list.resize(result.start[n]);
    std::vector<Index> fill(result.start.begin(), result.start.end() - 1);
    last.assign(n, kNone);
    forEachEdge(last, [&](Index from, Index next) { result.list[fill[next]++] = from; });
    return result;
  }

  // Bytes held by the compiled arrays.
  std::size_t memoryBytes() const {
    return states_.capacity() * sizeof(State) + shape_.capacity() * sizeof(Index) + terminal_.capacity() +
           shapeFirstAction_.capacity() * sizeof(Index) + actionFirstOutcome_.capacity() * sizeof(Index) +
           outcomes_.capacity() * sizeof(Outcome) + form_.capacity() +
           runStart_.capacity() * sizeof(Index);
  }

  // The same states, shapes and outcomes, bit for bit.
  friend bool operator==(const CompiledMdp& a, const CompiledMdp& b) {
    return a.states_ == b.states_ && a.shape_ == b.shape_ && a.terminal_ == b.terminal_ &&
           a.shapeFirstAction_ == b.shapeFirstAction_ && a.actionFirstOutcome_ == b.actionFirstOutcome_ &&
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
  CompiledMdp() : shapeFirstAction_{0}, actionFirstOutcome_{0} {}

  void addShape(const ShapeKey& key) {
    for (std::size_t i = 0; i < key.size();) {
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

  // kernels::qValue() of action a; "here" points at the state's own value.
  double qValue(Index a, double discount, const double* here) const {
    return kernels::qValue(outcomes_.data() + actionFirstOutcome_[a], outcomes_.data() + actionFirstOutcome_[a + 1],
                           discount, here);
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

  // Calls f(from, next) once per distinct pair with a non-zero probability,
  // "from" in the MDP's order.
  template <class F>
  void forEachEdge(std::vector<Index>& last, F&& f) const {
    for (Index from = 0; from < size(); ++from) {
      const Index shape = shape_[from];
      for (Index o = actionFirstOutcome_[shapeFirstAction_[shape]]; o < actionFirstOutcome_[shapeFirstAction_[shape + 1]];
           ++o) {
        const Index next = static_cast<Index>(static_cast<std::ptrdiff_t>(from) + outcomes_[o].offset);
        if (outcomes_[o].probability == 0.0 || last[next] == from) continue;
        last[next] = from;
        f(from, next);
      }
    }
  }

  std::vector<State> states_;
  std::vector<Index> shape_;  // per state
  std::vector<std::uint8_t> terminal_;  // per state
  std::vector<Index> shapeFirstAction_;    // shape k's actions are [shapeFirstAction_[k], shapeFirstAction_[k + 1])
  std::vector<Index> actionFirstOutcome_;  // action a's outcomes are [actionFirstOutcome_[a], actionFirstOutcome_[a + 1])
  std::vector<Outcome> outcomes_;
  std::vector<std::uint8_t> form_;  // per shape
  std::vector<Index> runStart_;     // the first state of each run of one shape, then size()
};

// Fills the arrays state by state, in the MDP's order; states of one
// shape share its entry, the shapes numbered by first appearance.
template <class State>
class CompiledMdp<State>::Builder {
 public:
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
  // The compiled MDP over these states, one appended per state.
  CompiledMdp finish(std::vector<State> states) && {
    checkStateCount(states.size());
    if (states.size() != model_.shape_.size())
      throw std::logic_error("value iteration: a compiled MDP needs a shape for every state");
    model_.states_ = std::move(states);
    model_.index();
    return std::move(model_);
  }
  // The same without the list of states, for sweeps by index alone: a large
  // MDP's states fill more memory than its shapes.
  CompiledMdp finishWithoutStates() && {
    model_.index();
    return std::move(model_);
  }

 private:
  CompiledMdp model_;
  std::unordered_map<ShapeKey, Index, ShapeHash> shapeIndex_;
};

}  // namespace mdplab::planning
