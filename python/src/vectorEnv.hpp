#pragma once
// Many copies of one world stepped together, as NumPy arrays: each copy's
// state, its step count and whether its episode ended. An ended copy's next
// step ignores its action, resets it and returns its first observation with
// reward 0 (next-step autoreset); a copy that reaches the step limit short
// of the terminal state ends truncated. The world type supplies the per-copy
// dynamics:
//   int actionCount() const;
//   int start(std::size_t copy);                                // resets the copy's own parts
//   Outcome step(std::size_t copy, int state, int action);      // {next, reward, terminal}
//   void save(std::ostream&) const; void restore(std::istream&); // the copies' own parts
#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/core/stepLimit.hpp"

namespace mdplab::python {

template <class World>
class VectorEnv {
 public:
  // masks: the world's (states, actions) 0/1 action masks, each step's rows gathered from them.
  VectorEnv(World world, std::size_t copies, long long maxSteps, pybind11::array_t<std::int8_t> masks)
      : world_(std::move(world)), states_(copies, 0), steps_(copies, 0), ended_(copies, 1), limit_{maxSteps},
        masks_(std::move(masks)) {
    if (copies == 0) throw std::invalid_argument("num_envs must be positive");
    if (masks_.ndim() != 2 || masks_.shape(1) != world_.actionCount())
      throw std::invalid_argument("masks must be (states, actions)");
  }

  std::size_t size() const { return states_.size(); }
  World& world() { return world_; }
  const World& world() const { return world_; }

  // Every copy back to its start: their observations.
  pybind11::array_t<std::int64_t> reset() {
    pybind11::array_t<std::int64_t> observations(static_cast<pybind11::ssize_t>(size()));
    std::int64_t* out = observations.mutable_data();
    for (std::size_t i = 0; i < size(); ++i) {
      states_[i] = world_.start(i);
      steps_[i] = 0;
      ended_[i] = 0;
      out[i] = states_[i];
    }
    return observations;
  }

  // The action masks of the given states, one row each.
  pybind11::array_t<std::int8_t> masksOf(const pybind11::array_t<std::int64_t>& states) const {
    const auto n = states.shape(0);
    const auto actions = masks_.shape(1);
    pybind11::array_t<std::int8_t> rows({n, actions});
    std::int8_t* out = rows.mutable_data();
    const std::int8_t* all = masks_.data();
    const std::int64_t* at = states.data();
    for (pybind11::ssize_t i = 0; i < n; ++i)
      std::copy_n(all + at[i] * actions, actions, out + i * actions);
    return rows;
  }

  // One step of every copy: (observations, rewards, terminated, truncated, masks).
  pybind11::tuple step(const pybind11::array_t<std::int64_t, pybind11::array::c_style | pybind11::array::forcecast>& actions) {
    if (actions.ndim() != 1 || static_cast<std::size_t>(actions.shape(0)) != size())
      throw std::invalid_argument("actions must be one per environment, shape (" + std::to_string(size()) + ",)");
    const std::int64_t* chosen = actions.data();
    const int actionCount = world_.actionCount();
    for (std::size_t i = 0; i < size(); ++i)
      if (!ended_[i] && (chosen[i] < 0 || chosen[i] >= actionCount))
        throw std::invalid_argument("action " + std::to_string(chosen[i]) + " of environment " + std::to_string(i) +
                                    " is outside [0, " + std::to_string(actionCount) + ")");
    // Every output is made before the loop, which then only writes into
    // them; each mask row is copied whole from the world's table.
    const auto n = static_cast<pybind11::ssize_t>(size());
    const auto width = static_cast<std::size_t>(masks_.shape(1));
    pybind11::array_t<std::int64_t> observations(n);
    pybind11::array_t<double> rewards(n);
    pybind11::array_t<bool> terminated(n);
    pybind11::array_t<bool> truncated(n);
    pybind11::array_t<std::int8_t> masks({n, static_cast<pybind11::ssize_t>(width)});
    std::int64_t* obs = observations.mutable_data();
    double* paid = rewards.mutable_data();
    bool* ends = terminated.mutable_data();
    bool* cuts = truncated.mutable_data();
    std::int8_t* rows = masks.mutable_data();
    const std::int8_t* table = masks_.data();
    {
      pybind11::gil_scoped_release released;
      for (std::size_t i = 0; i < size(); ++i) {
        int state;
        if (ended_[i]) {
          state = world_.start(i);
          steps_[i] = 0;
          ended_[i] = 0;
          paid[i] = 0.0;
          ends[i] = cuts[i] = false;
        } else {
          const auto outcome = world_.step(i, states_[i], static_cast<int>(chosen[i]));
          state = outcome.state;
          paid[i] = outcome.reward;
          ends[i] = outcome.terminal;
          cuts[i] = limit_.countStep(steps_[i], outcome.terminal);
          ended_[i] = ends[i] || cuts[i];
        }
        states_[i] = state;
        obs[i] = state;
        std::memcpy(rows + i * width, table + static_cast<std::size_t>(state) * width, width);
      }
    }
    return pybind11::make_tuple(std::move(observations), std::move(rewards), std::move(terminated),
                                std::move(truncated), std::move(masks));
  }

  pybind11::array_t<std::int64_t> states() const {
    pybind11::array_t<std::int64_t> out(static_cast<pybind11::ssize_t>(size()));
    for (std::size_t i = 0; i < size(); ++i) out.mutable_data()[i] = states_[i];
    return out;
  }

  // Every copy's state, step count and end, then the world's own parts, as text; and back.
  std::string save() const {
    std::ostringstream out;
    out.precision(17);
    for (std::size_t i = 0; i < size(); ++i) out << states_[i] << ' ' << steps_[i] << ' ' << int{ended_[i]} << ' ';
    world_.save(out);
    return out.str();
  }
  void restore(const std::string& saved) {
    std::istringstream in(saved);
    for (std::size_t i = 0; i < size(); ++i) {
      int ended = 0;
      in >> states_[i] >> steps_[i] >> ended;
      ended_[i] = static_cast<std::uint8_t>(ended);
    }
    world_.restore(in);
    if (!in) throw std::invalid_argument("not a saved state of this vector environment");
  }

 private:
  World world_;
  std::vector<int> states_;
  std::vector<long long> steps_;
  std::vector<std::uint8_t> ended_;
  core::StepLimit limit_;
  pybind11::array_t<std::int8_t> masks_;
};

}  // namespace mdplab::python
