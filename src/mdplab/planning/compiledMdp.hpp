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
// Any MDP compiles through its interface (the constructor); an MDP that
// knows its own structure may fill the same arrays faster (DirectCompilation,
// compile()).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mdplab/core/hashing.hpp"
#include "mdplab/core/hugePages.hpp"
#include "mdplab/core/mdp.hpp"
#include "mdplab/core/wideVectors.hpp"
#include "mdplab/planning/directCompilation.hpp"
#include "mdplab/planning/stateIndex.hpp"


namespace mdplab::planning {

using core::Action;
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

  // Compiles any MDP through its interface: actions, transitions and
  // rewards asked state by state.
  explicit CompiledMdp(const MarkovDecisionProcess<State>& mdp) : CompiledMdp(generic(mdp)) {}

  std::size_t size() const { return states_.size(); }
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

  struct Outcome {
    double probability;
    double reward;
    std::ptrdiff_t offset;  // next state index - own index
  };

  static void checkStateCount(std::size_t n) {
    if (n >= kLimit) throw std::length_error("value iteration: too many states for one MDP");
  }

  // No states yet: the Builder's to fill.
  CompiledMdp() : shapeFirstAction_{0}, actionFirstOutcome_{0} {}

  static CompiledMdp generic(const MarkovDecisionProcess<State>& mdp) {
    std::vector<State> states = mdp.getStates();
    const std::size_t n = states.size();
    checkStateCount(n);
    Builder builder(n);
    StateIndex<State> index(states);
    for (std::size_t s = 0; s < n; ++s)
      if (index.add(static_cast<Index>(s)) != StateIndex<State>::kNone)
        throw std::invalid_argument("value iteration: getStates() lists the state " + text(states[s]) + " twice");

    // A state of its predecessor's shape (most cells) skips the hashing.
    ShapeKey key, previousKey;
    Index previousShape = 0;
    std::vector<Transition> transitions;
    for (std::size_t s = 0; s < n; ++s) {
      const State& state = states[s];
      key.clear();
      for (const Action& action : mdp.getPossibleActions(state)) {
        mdp.transitionsInto(state, action, transitions);
        key.push_back(transitions.size());
        for (const auto& [nextState, probability] : transitions) {
          const double reward = mdp.getReward(state, action, nextState).value();
          key.push_back(std::bit_cast<std::uint64_t>(probability));
          key.push_back(std::bit_cast<std::uint64_t>(reward));
          key.push_back(offsetTo(states, nextState, s, index, previousKey, key.size()));
        }
      }
      if (s == 0 || key != previousKey) previousShape = builder.shape(key);
      builder.append(previousShape, mdp.isTerminal(state));
      key.swap(previousKey);
    }
    return std::move(builder).finish(std::move(states));
  }

  // The next state's index minus s, as a key word. Neighbouring states
  // mostly share a shape, so the previous state's word at the same place is
  // tried first; the hash lookup serves when it misses.
  static std::uint64_t offsetTo(const std::vector<State>& states, const State& nextState, std::size_t s,
                                const StateIndex<State>& index, const ShapeKey& previousKey, std::size_t place) {
    if (place < previousKey.size()) {
      const std::size_t guess = s + static_cast<std::size_t>(previousKey[place]);  // wraps like the subtraction
      if (guess < states.size() && states[guess] == nextState) return previousKey[place];
    }
    const Index next = index.find(nextState);
    if (next == StateIndex<State>::kNone)
      throw std::invalid_argument("value iteration: the state " + text(nextState) +
                                  " is reachable but missing from getStates()");
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(next) - static_cast<std::int64_t>(s));
  }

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

  // p * (r + discount * V(next)) summed from 0 over the action's outcomes in
  // order; "here" points at the state's own value.
  double qValue(Index a, double discount, const double* here) const {
    double q = 0.0;
    const Outcome* o = outcomes_.data() + actionFirstOutcome_[a];
    const Outcome* end = outcomes_.data() + actionFirstOutcome_[a + 1];
    for (; o != end; ++o) q += o->probability * (o->reward + discount * here[o->offset]);
    return q;
  }

  static constexpr std::size_t kBlock = 256;
  using Pair = double __attribute__((vector_size(16)));
  using Quad = double __attribute__((vector_size(32)));

  // Shapes whose actions all have the same number of outcomes, in the
  // counts common enough (a grid cell: four moves of three outcomes; an
  // exit: one of one) to have a sweep with everything in registers.
  enum Form : std::uint8_t { kGeneral, kFourByThree, kOneByOne };

  // The runs of states of one shape, and the form of each shape.
  void index() {
    runStart_.clear();
    for (std::size_t s = 0; s < size(); ++s)
      if (s == 0 || shape_[s] != shape_[s - 1]) runStart_.push_back(static_cast<Index>(s));
    runStart_.push_back(static_cast<Index>(size()));
    form_.assign(shapes(), kGeneral);
    for (std::size_t k = 0; k < shapes(); ++k) {
      const Index first = shapeFirstAction_[k], last = shapeFirstAction_[k + 1];
      auto uniform = [&](Index actions, Index outcomes) {
        if (last - first != actions) return false;
        for (Index a = first; a < last; ++a)
          if (actionFirstOutcome_[a + 1] - actionFirstOutcome_[a] != outcomes) return false;
        return true;
      };
      if (uniform(4, 3)) form_[k] = kFourByThree;
      else if (uniform(1, 1)) form_[k] = kOneByOne;
    }
  }

  // backup() of the count states from first on, all of the given shape.
  void sweepRun(Index shape, std::size_t first, std::size_t count, double discount, const double* v,
                double* out) const {
    switch (form_[shape]) {
      case kFourByThree: return sweepUniform<4, 3>(shape, first, count, discount, v, out);
      case kOneByOne: return sweepUniform<1, 1>(shape, first, count, discount, v, out);
      default:
        for (std::size_t done = 0; done < count; done += kBlock)
          sweepBlock(shape, first + done, std::min(kBlock, count - done), discount, v, out);
    }
  }

  // sweepRun() of at most kBlock states of a shape of no uniform form: one
  // action at a time over all of them.
  void sweepBlock(Index shape, std::size_t first, std::size_t count, double discount, const double* v,
                  double* out) const {
    Index a = shapeFirstAction_[shape];
    const Index last = shapeFirstAction_[shape + 1];
    if (a == last) {
      std::fill(out + first, out + first + count, 0.0);
      return;
    }
    double best[kBlock];
    double q[kBlock];
    qValues(a, discount, v + first, count, best);
    for (++a; a < last; ++a) {
      qValues(a, discount, v + first, count, q);
      std::size_t i = 0;
      for (; i + 2 <= count; i += 2) {
        Pair x, b;
        load(x, q + i);
        load(b, best + i);
        store(best + i, Pair(x > b ? x : b));
      }
      for (; i < count; ++i)
        if (q[i] > best[i]) best[i] = q[i];
    }
    std::copy(best, best + count, out + first);
  }

  // sweepRun() for a shape of Actions actions of Outcomes outcomes each: the
  // shape's numbers stay in registers and each group of states goes through
  // all its actions before it is stored. Four states at a time where the
  // processor has 256-bit vectors, else two.
  template <int Actions, int Outcomes>
  void sweepUniform(Index shape, std::size_t first, std::size_t count, double discount, const double* v,
                    double* out) const {
    const Outcome* outcomes = outcomes_.data() + actionFirstOutcome_[shapeFirstAction_[shape]];
#if MDPLAB_WIDE_VECTORS
    static const bool wide = __builtin_cpu_supports("avx");
    const std::size_t done = wide ? sweepWide<Actions, Outcomes>(outcomes, discount, v + first, out + first, count)
                                  : sweepLanes<Pair, Actions, Outcomes>(outcomes, discount, v + first, out + first, count);
#else
    const std::size_t done = sweepLanes<Pair, Actions, Outcomes>(outcomes, discount, v + first, out + first, count);
#endif
    for (std::size_t s = first + done; s < first + count; ++s) out[s] = backup(s, discount, v);
  }

#if MDPLAB_WIDE_VECTORS
  template <int Actions, int Outcomes>
  __attribute__((target("avx"))) static std::size_t sweepWide(const Outcome* outcomes, double discount,
                                                               const double* v, double* out, std::size_t count) {
    return sweepLanes<Quad, Actions, Outcomes>(outcomes, discount, v, out, count);
  }
#endif

  // The whole groups of lanes among count states from v and out on; returns
  // how many states it did.
  template <class Lanes, int Actions, int Outcomes>
  [[gnu::always_inline]] static std::size_t sweepLanes(const Outcome* outcome, double discount, const double* v,
                                                       double* out, std::size_t count) {
    constexpr std::size_t width = sizeof(Lanes) / sizeof(double);
    Lanes p[Actions][Outcomes], r[Actions][Outcomes];
    std::ptrdiff_t offset[Actions][Outcomes];
    for (int a = 0; a < Actions; ++a)
      for (int k = 0; k < Outcomes; ++k, ++outcome) {
        splat(p[a][k], outcome->probability);
        splat(r[a][k], outcome->reward);
        offset[a][k] = outcome->offset;
      }
    Lanes d;
    splat(d, discount);
    std::size_t i = 0;
    for (; i + width <= count; i += width) {
      const double* here = v + i;
      Lanes best{};
#pragma GCC unroll 4
      for (int a = 0; a < Actions; ++a) {
        Lanes q{};
#pragma GCC unroll 3
        for (int k = 0; k < Outcomes; ++k) {
          Lanes value;
          load(value, here + offset[a][k]);
          q += p[a][k] * (r[a][k] + d * value);
        }
        best = a == 0 ? q : (q > best ? q : best);
      }
      store(out + i, best);
    }
    return i;
  }

  // qValue() of action a for count consecutive states; "here" points at
  // the first one's value.
  void qValues(Index a, double discount, const double* here, std::size_t count, double* q) const {
    std::fill(q, q + count, 0.0);
    const Pair d = {discount, discount};
    for (Index o = actionFirstOutcome_[a]; o < actionFirstOutcome_[a + 1]; ++o) {
      const Outcome& outcome = outcomes_[o];
      const double* next = here + outcome.offset;
      const Pair p = {outcome.probability, outcome.probability}, r = {outcome.reward, outcome.reward};
      std::size_t i = 0;
      for (; i + 2 <= count; i += 2) {
        Pair sum, value;
        load(sum, q + i);
        load(value, next + i);
        store(q + i, Pair(sum + p * (r + d * value)));
      }
      for (; i < count; ++i) q[i] += outcome.probability * (outcome.reward + discount * next[i]);
    }
  }

  // Vector helpers; the vectors go by reference, which keeps 256-bit ones
  // out of the calling convention of code built without them.
  template <class Lanes>
  [[gnu::always_inline]] static void load(Lanes& x, const double* from) {
    std::memcpy(&x, from, sizeof x);
  }
  template <class Lanes>
  [[gnu::always_inline]] static void store(double* to, const Lanes& x) {
    std::memcpy(to, &x, sizeof x);
  }
  template <class Lanes>
  [[gnu::always_inline]] static void splat(Lanes& x, double value) {
    for (std::size_t i = 0; i < sizeof(Lanes) / sizeof(double); ++i) x[i] = value;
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

  static std::string text(const State& state) {
    std::ostringstream out;
    out << state;
    return out.str();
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

 private:
  CompiledMdp model_;
  std::unordered_map<ShapeKey, Index, ShapeHash> shapeIndex_;
};

// The MDP compiled, by the MDP itself when it offers that, else through
// its interface.
template <class State>
CompiledMdp<State> compile(const MarkovDecisionProcess<State>& mdp) {
  if (const auto* direct = dynamic_cast<const DirectCompilation<State>*>(&mdp)) return direct->compiled();
  return CompiledMdp<State>(mdp);
}

}  // namespace mdplab::planning
