#pragma once
// Many copies of one world stepped together, as NumPy arrays: each copy a
// numbered environment (agents::NumberedEnvironment) with an episode of its
// own, which decides its end and restarts it at the step after (next-step
// autoreset). Besides the concept, a copy keeps its current state in
// `current` and writes and reads its own parts (a generator, a position):
//   void save(std::ostream&) const; void restore(std::istream&);
#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/agents/numberedEpisode.hpp"

namespace mdplab::python {

template <agents::NumberedEnvironment Copy>
class VectorEnv {
 public:
  // masks: the world's (states, actions) 0/1 action masks, each step's rows
  // gathered from them; owner: what the copies read and need kept alive.
  VectorEnv(std::vector<Copy> copies, long long maxSteps, pybind11::array_t<std::int8_t> masks,
            std::shared_ptr<const void> owner = nullptr)
      : copies_(std::move(copies)), episodes_(copies_.size(), agents::NumberedEpisode(core::StepLimit{maxSteps})),
        masks_(std::move(masks)), owner_(std::move(owner)) {
    if (copies_.empty()) throw std::invalid_argument("num_envs must be positive");
    if (masks_.ndim() != 2 || masks_.shape(1) != actionCount())
      throw std::invalid_argument("masks must be (states, actions)");
  }

  std::size_t size() const { return copies_.size(); }
  std::vector<Copy>& copies() { return copies_; }
  const std::vector<Copy>& copies() const { return copies_; }

  // Every copy back to its start: their observations.
  pybind11::array_t<std::int64_t> reset() {
    pybind11::array_t<std::int64_t> observations(static_cast<pybind11::ssize_t>(size()));
    std::int64_t* out = observations.mutable_data();
    for (std::size_t i = 0; i < size(); ++i) out[i] = episodes_[i].start(copies_[i]);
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
    const int count = actionCount();
    // Every action is checked before any copy moves; an ended copy's is not read.
    for (std::size_t i = 0; i < size(); ++i)
      if (!episodes_[i].ended && !agents::isActionNumber(chosen[i], count))
        agents::throwActionOutside(chosen[i], count, i);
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
        const agents::EpisodeStep taken = episodes_[i].stepOrRestart(copies_[i], static_cast<int>(chosen[i]));
        obs[i] = taken.state;
        paid[i] = taken.reward;
        ends[i] = taken.terminated;
        cuts[i] = taken.truncated;
        std::memcpy(rows + i * width, table + static_cast<std::size_t>(taken.state) * width, width);
      }
    }
    return pybind11::make_tuple(std::move(observations), std::move(rewards), std::move(terminated),
                                std::move(truncated), std::move(masks));
  }

  pybind11::array_t<std::int64_t> states() const {
    pybind11::array_t<std::int64_t> out(static_cast<pybind11::ssize_t>(size()));
    for (std::size_t i = 0; i < size(); ++i) out.mutable_data()[i] = copies_[i].current;
    return out;
  }

  // Every copy's state, step count and end, then the copies' own parts, as text; and back.
  std::string save() const {
    std::ostringstream out;
    out.precision(17);
    for (std::size_t i = 0; i < size(); ++i)
      out << copies_[i].current << ' ' << episodes_[i].steps << ' ' << int{episodes_[i].ended} << ' ';
    for (const Copy& copy : copies_) copy.save(out);
    return out.str();
  }
  // Nothing changes unless the whole text reads and every state, count
  // and copy's part is in range (std::invalid_argument).
  void restore(const std::string& saved) {
    std::istringstream in(saved);
    std::vector<Copy> copies = copies_;
    std::vector<agents::NumberedEpisode> episodes;
    const auto fault = [] { return std::invalid_argument("not a saved state of this vector environment"); };
    for (std::size_t i = 0; i < size(); ++i) {
      long long current = -1, steps = -1;
      int ended = 0;
      if (!(in >> current >> steps >> ended)) throw fault();
      if (current < 0 || current >= copies[i].stateCount())
        throw std::invalid_argument("a saved state must be from 0 to " + std::to_string(copies[i].stateCount() - 1) +
                                    ", not " + std::to_string(current));
      copies[i].current = static_cast<int>(current);
      episodes.push_back(agents::NumberedEpisode::restored(steps, episodes_[i].limit.maxSteps, ended != 0));
    }
    for (Copy& copy : copies) copy.restore(in);
    if (!in) throw fault();
    copies_ = std::move(copies);
    episodes_ = std::move(episodes);
  }

 private:
  int actionCount() const { return copies_.front().actionCount(); }

  std::vector<Copy> copies_;
  std::vector<agents::NumberedEpisode> episodes_;
  pybind11::array_t<std::int8_t> masks_;
  std::shared_ptr<const void> owner_;
};

}  // namespace mdplab::python
