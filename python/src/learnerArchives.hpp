#pragma once
// A learner's archive as Python objects, in a numbered world's indices: a
// key is the tuple (state, action), a state its index, a list a list and a
// group a tuple; the items written at the top come back as one tuple.
#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "mdplab/agents/learnerArchive.hpp"

namespace mdplab::python {

template <class World>
class PythonWriter final : public agents::LearnerWriter<typename World::State> {
 public:
  using State = typename World::State;
  using QKey = typename agents::LearnerWriter<State>::QKey;

  explicit PythonWriter(const World& world) : world_(world), open_(1) {}

  void key(const QKey& pair) override {
    put(pybind11::make_tuple(world_.indexOf(pair.first), world_.actionIndex(pair.second)));
  }
  void noKey() override { put(pybind11::none()); }
  void state(const State& state) override { put(pybind11::int_(world_.indexOf(state))); }
  void number(double value) override { put(pybind11::float_(value)); }
  void count(long long value) override { put(pybind11::int_(value)); }
  void openList() override { open_.push_back({pybind11::list(), false}); }
  void openGroup() override { open_.push_back({pybind11::list(), true}); }
  void close() override {
    Open done = std::move(open_.back());
    open_.pop_back();
    if (done.group)
      put(pybind11::tuple(std::move(done.items)));
    else
      put(std::move(done.items));
  }

  // What was written at the top, as a tuple.
  pybind11::tuple items() const { return pybind11::tuple(open_.front().items); }

 private:
  struct Open {
    pybind11::list items;
    bool group;
  };
  void put(pybind11::object item) { open_.back().items.append(std::move(item)); }

  const World& world_;
  std::vector<Open> open_;
};

template <class World>
class PythonReader final : public agents::LearnerReader<typename World::State> {
 public:
  using State = typename World::State;
  using QKey = typename agents::LearnerReader<State>::QKey;

  // Reads the items of `saved`, a tuple as PythonWriter::items gives.
  PythonReader(const World& world, pybind11::tuple saved) : world_(world) { open_.push_back({std::move(saved), 0}); }

  QKey key() override {
    const auto pair = next().template cast<pybind11::tuple>();
    return {world_.stateAt(pair[0].template cast<int>()), world_.actionAt(pair[1].template cast<int>())};
  }
  std::optional<QKey> maybeKey() override {
    if (peek().is_none()) {
      ++open_.back().read;
      return std::nullopt;
    }
    return key();
  }
  State state() override { return world_.stateAt(next().template cast<int>()); }
  double number() override { return next().template cast<double>(); }
  long long count() override { return next().template cast<long long>(); }
  std::size_t openList() override {
    auto list = next().template cast<pybind11::list>();
    const std::size_t size = list.size();
    open_.push_back({std::move(list), 0});
    return size;
  }
  void openGroup() override { open_.push_back({next().template cast<pybind11::tuple>(), 0}); }
  void close() override { open_.pop_back(); }

 private:
  struct Open {
    pybind11::object items;
    std::size_t read;
  };
  pybind11::object peek() const { return open_.back().items[pybind11::int_(open_.back().read)]; }
  pybind11::object next() {
    pybind11::object item = peek();
    ++open_.back().read;
    return item;
  }

  const World& world_;
  std::vector<Open> open_;
};

}  // namespace mdplab::python
