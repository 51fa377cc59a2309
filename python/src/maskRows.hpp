#pragma once
// Each state's row of a world's action masks, as the read-only NumPy view a
// step puts into its info. One view per distinct row, shared by every state
// that has it: a view per state would cost each state a Python object (a
// gigabyte for ten million states), and finding the distinct rows in C++
// costs a pass over the masks instead of a Python call per state.
#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mdplab/core/hugePages.hpp"

namespace mdplab::python {

class MaskRows {
 public:
  using Masks = pybind11::array_t<std::int8_t, pybind11::array::c_style>;

  // masks: (states, actions), kept alive by the views taken of it.
  explicit MaskRows(const Masks& masks) {
    if (masks.ndim() != 2) throw std::invalid_argument("action masks need two dimensions (states, actions)");
    const auto states = static_cast<std::size_t>(masks.shape(0));
    const auto width = static_cast<std::size_t>(masks.shape(1));
    const char* data = reinterpret_cast<const char*>(masks.data());
    std::unordered_map<std::string_view, std::uint32_t> seen;
    core::reserveHuge(rowOf_, states);
    rowOf_.resize(states);
    for (std::size_t s = 0; s < states; ++s) {
      const char* row = data + s * width;
      // Neighbouring states mostly offer the same actions: no lookup for those.
      if (s > 0 && std::equal(row, row + width, row - width)) {
        rowOf_[s] = rowOf_[s - 1];
        continue;
      }
      const auto [entry, added] =
          seen.try_emplace(std::string_view(row, width), static_cast<std::uint32_t>(rows_.size()));
      if (added) rows_.push_back(pybind11::object(masks[pybind11::int_(s)]));
      rowOf_[s] = entry->second;
    }
  }

  // State s's row; s is a state of the masks.
  const pybind11::object& operator[](int s) const { return rows_[rowOf_[static_cast<std::size_t>(s)]]; }
  // The same, std::out_of_range for any other s.
  const pybind11::object& at(int s) const {
    if (s < 0 || static_cast<std::size_t>(s) >= rowOf_.size())
      throw std::out_of_range("state " + std::to_string(s) + " is outside [0, " + std::to_string(rowOf_.size()) + ")");
    return (*this)[s];
  }

 private:
  std::vector<std::uint32_t> rowOf_;  // per state, its row's place in rows_
  std::vector<pybind11::object> rows_;
};

}  // namespace mdplab::python
