#pragma once
// A grid's column: a vector of cells whose [] checks the row, because a row
// index is where a caller's data reaches the board. Loops that keep the row
// in range themselves read through unchecked().
#include <concepts>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mdplab::core {

template <class T>
class CheckedColumn : public std::vector<T> {
 public:
  using Base = std::vector<T>;
  using Base::Base;
  CheckedColumn() = default;
  // Whole columns are assigned from plain vectors of cells.
  CheckedColumn(const Base& cells) : Base(cells) {}
  CheckedColumn(Base&& cells) noexcept : Base(std::move(cells)) {}

  // Throws std::out_of_range for a row off the column.
  template <std::integral Row>
  typename Base::reference operator[](Row y) {
    return Base::operator[](checkedRow(y));
  }
  template <std::integral Row>
  typename Base::const_reference operator[](Row y) const {
    return Base::operator[](checkedRow(y));
  }

  typename Base::reference unchecked(std::size_t y) { return Base::operator[](y); }
  typename Base::const_reference unchecked(std::size_t y) const { return Base::operator[](y); }

 private:
  template <std::integral Row>
  std::size_t checkedRow(Row y) const {
    if (std::cmp_less(y, 0) || std::cmp_greater_equal(y, this->size())) [[unlikely]]
      throw std::out_of_range("grid row " + std::to_string(static_cast<long long>(y)) + " is off a grid " +
                              std::to_string(this->size()) + " high");
    return static_cast<std::size_t>(y);
  }
};

}  // namespace mdplab::core
