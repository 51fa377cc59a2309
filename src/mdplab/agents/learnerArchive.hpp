#pragma once
// Where a learner saves what it keeps beyond its Q-table (SARSA's next
// choice, the traces, double Q's tables, Monte Carlo's episode, Dyna-Q's
// model) and reads it back: a sequence of items, each a (state, action)
// key or its absence, a state, a number or a count, or a nested list or
// group of items. A learner reads back exactly what it wrote, in the same
// order; the archive decides how items are kept.
#include <cstddef>
#include <optional>
#include <utility>

#include "mdplab/core/counter.hpp"
#include "mdplab/core/types.hpp"

namespace mdplab::agents {

template <class State>
class LearnerWriter {
 public:
  using QKey = std::pair<State, core::Action>;
  virtual ~LearnerWriter() = default;

  virtual void key(const QKey& pair) = 0;
  virtual void noKey() = 0;
  virtual void state(const State& state) = 0;
  virtual void number(double value) = 0;
  virtual void count(long long value) = 0;
  // Opens a list of any length, or a group of a fixed number of items;
  // close() ends the one opened last.
  virtual void openList() = 0;
  virtual void openGroup() = 0;
  virtual void close() = 0;

  void maybeKey(const std::optional<QKey>& pair) {
    if (pair)
      key(*pair);
    else
      noKey();
  }
  // A list of (key, number) groups, one per element: its pairOf(element).
  template <class Range, class PairOf>
  void keyedNumbers(const Range& elements, PairOf&& pairOf) {
    openList();
    for (const auto& element : elements) {
      const auto& [pair, value] = pairOf(element);
      openGroup();
      key(pair);
      number(value);
      close();
    }
    close();
  }
  // The counter's (key, value) groups in its order.
  void counter(const core::Counter<QKey>& values) {
    keyedNumbers(values, [](const auto& entry) -> const auto& { return entry; });
  }
};

template <class State>
class LearnerReader {
 public:
  using QKey = std::pair<State, core::Action>;
  virtual ~LearnerReader() = default;

  virtual QKey key() = 0;
  // A key, or nothing where noKey was written.
  virtual std::optional<QKey> maybeKey() = 0;
  virtual State state() = 0;
  virtual double number() = 0;
  virtual long long count() = 0;
  // Enters the next list, returning its length, or the next group; close()
  // leaves the one entered last.
  virtual std::size_t openList() = 0;
  virtual void openGroup() = 0;
  virtual void close() = 0;

  // Reads keyedNumbers' list: made(key, number) for each group, in order.
  template <class Made>
  void keyedNumbers(Made&& made) {
    const std::size_t size = openList();
    for (std::size_t i = 0; i < size; ++i) {
      openGroup();
      QKey pair = key();
      made(std::move(pair), number());
      close();
    }
    close();
  }
  core::Counter<QKey> counter() {
    core::Counter<QKey> values;
    keyedNumbers([&values](const QKey& pair, double value) { values[pair] = value; });
    return values;
  }
};

}  // namespace mdplab::agents
