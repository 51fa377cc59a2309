#pragma once
// An MDP compiled once into flat arrays for value iteration: states by index
// in the MDP's order, per state its actions, per action its outcomes (next
// state index and an index into the table of distinct (probability, reward)
// pairs). A backup here performs exactly the floating-point operations of
// the Counter-based Q-value, in the same order, so both give the same bits.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mdp.hpp"
#include "util/hashing.hpp"

namespace framework {

template <class State>
class CompiledMdp {
 public:
  using Index = std::uint32_t;

  // For each state, the states with a transition of non-zero probability
  // into it, each once, in the MDP's order.
  struct Predecessors {
    std::vector<Index> start;  // state s's predecessors are list[start[s] .. start[s + 1])
    std::vector<Index> list;
    const Index* begin(Index s) const { return list.data() + start[s]; }
    const Index* end(Index s) const { return list.data() + start[s + 1]; }
  };

  explicit CompiledMdp(const MarkovDecisionProcess<State>& mdp) : states_(mdp.getStates()) {
    const std::size_t n = states_.size();
    if (n >= kLimit) throw std::length_error("value iteration: too many states for one MDP");
    std::unordered_map<State, Index, Hash> index;
    index.reserve(n);
    for (std::size_t s = 0; s < n; ++s)
      if (!index.try_emplace(states_[s], static_cast<Index>(s)).second)
        throw std::invalid_argument("value iteration: getStates() lists the state " + text(states_[s]) + " twice");

    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, Index, Hash> termIndex;
    actionStart_.reserve(n + 1);
    terminal_.reserve(n);
    outcomeStart_.push_back(0);
    for (const State& state : states_) {
      actionStart_.push_back(static_cast<Index>(outcomeStart_.size() - 1));
      terminal_.push_back(mdp.isTerminal(state) ? 1 : 0);
      for (const Action& action : mdp.getPossibleActions(state)) {
        for (const auto& [nextState, probability] : mdp.getTransitionStatesAndProbs(state, action)) {
          const double reward = mdp.getReward(state, action, nextState).value();
          const auto next = index.find(nextState);
          if (next == index.end())
            throw std::invalid_argument("value iteration: the state " + text(nextState) +
                                        " is reachable but missing from getStates()");
          const auto key = std::pair(std::bit_cast<std::uint64_t>(probability), std::bit_cast<std::uint64_t>(reward));
          const auto [term, added] = termIndex.try_emplace(key, static_cast<Index>(terms_.size()));
          if (added) terms_.push_back(Term{probability, reward});
          outcomes_.push_back(Outcome{next->second, term->second});
        }
        if (outcomes_.size() >= kLimit) throw std::length_error("value iteration: too many transitions for one MDP");
        outcomeStart_.push_back(static_cast<Index>(outcomes_.size()));
      }
      if (outcomeStart_.size() >= kLimit) throw std::length_error("value iteration: too many actions for one MDP");
    }
    actionStart_.push_back(static_cast<Index>(outcomeStart_.size() - 1));
  }

  std::size_t size() const { return states_.size(); }
  const State& state(std::size_t s) const { return states_[s]; }
  bool isTerminal(std::size_t s) const { return terminal_[s] != 0; }

  // The largest Q-value of state s under the values v, 0 without actions.
  double backup(std::size_t s, double discount, const double* v) const {
    Index a = actionStart_[s];
    const Index last = actionStart_[s + 1];
    if (a == last) return 0.0;
    double best = qValue(a, discount, v);
    for (++a; a < last; ++a) {
      const double q = qValue(a, discount, v);
      if (q > best) best = q;
    }
    return best;
  }

  // One synchronous sweep: out[s] = backup(s) under v, for every state.
  void sweep(double discount, const std::vector<double>& v, std::vector<double>& out) const {
    const std::size_t n = size();
    for (std::size_t s = 0; s < n; ++s) out[s] = backup(s, discount, v.data());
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
    return states_.capacity() * sizeof(State) + actionStart_.capacity() * sizeof(Index) +
           outcomeStart_.capacity() * sizeof(Index) + outcomes_.capacity() * sizeof(Outcome) +
           terms_.capacity() * sizeof(Term) + terminal_.capacity();
  }

 private:
  static constexpr std::size_t kLimit = std::numeric_limits<Index>::max();
  static constexpr Index kNone = std::numeric_limits<Index>::max();

  struct Outcome {
    Index next;
    Index term;
  };
  struct Term {
    double probability;
    double reward;
  };

  // p * (r + discount * V(next)) summed from 0 over the action's outcomes in order.
  double qValue(Index a, double discount, const double* v) const {
    double q = 0.0;
    const Outcome* o = outcomes_.data() + outcomeStart_[a];
    const Outcome* end = outcomes_.data() + outcomeStart_[a + 1];
    for (; o != end; ++o) {
      const Term& t = terms_[o->term];
      q += t.probability * (t.reward + discount * v[o->next]);
    }
    return q;
  }

  // Calls f(from, next) once per distinct pair with a non-zero probability,
  // "from" in the MDP's order.
  template <class F>
  void forEachEdge(std::vector<Index>& last, F&& f) const {
    for (Index from = 0; from < size(); ++from)
      for (Index o = outcomeStart_[actionStart_[from]]; o < outcomeStart_[actionStart_[from + 1]]; ++o) {
        const Outcome& outcome = outcomes_[o];
        if (terms_[outcome.term].probability == 0.0 || last[outcome.next] == from) continue;
        last[outcome.next] = from;
        f(from, outcome.next);
      }
  }

  static std::string text(const State& state) {
    std::ostringstream out;
    out << state;
    return out.str();
  }

  std::vector<State> states_;
  std::vector<Index> actionStart_;   // state s's actions are [actionStart_[s], actionStart_[s + 1])
  std::vector<Index> outcomeStart_;  // action a's outcomes are [outcomeStart_[a], outcomeStart_[a + 1])
  std::vector<Outcome> outcomes_;
  std::vector<Term> terms_;
  std::vector<std::uint8_t> terminal_;
};

}  // namespace framework
