#pragma once
// The engine's board-sized array, addressed grid[x][y] with (0, 0) at the
// lower left. Grids of truth values (walls, food) pack into a few whole
// numbers, 30 cells to a number, and are rebuilt from that form.
//
// Copying a grid copies its cells; shallowCopy() makes a second grid over
// the very same columns, so changes through either show in both. The
// columns are shared-owned, so a shallow copy stays valid while either lives.
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "mdplab/board/positions.hpp"
#include "mdplab/core/checkedColumn.hpp"

namespace mdplab::board {

// width, height, then the packed numbers.
using PackedBits = std::vector<long long>;

namespace detail {
// Refuses a negative size before any storage is made.
void checkGridSize(int width, int height);
inline char cellChar(bool value) { return value ? 'T' : 'F'; }
inline char cellChar(char value) { return value; }
}  // namespace detail

template <class Value>
class BasicGrid {
 public:
  using Column = core::CheckedColumn<Value>;
  static constexpr int CELLS_PER_INT = 30;

  BasicGrid(int width, int height, Value initialValue = Value{})
      : width(width), height(height), data(makeColumns(width, height, initialValue)) {}

  // Numbers, texts and other values are refused rather than converted.
  template <class Other>
    requires(std::same_as<Value, bool> && !std::same_as<std::remove_cvref_t<Other>, bool>)
  BasicGrid(int, int, Other&&) : width(0), height(0) {
    throw std::runtime_error("Grids can only contain booleans");
  }

  // Filled from packed numbers (without width and height) when any are given.
  BasicGrid(int width, int height, bool initialValue, const PackedBits& bitRepresentation)
    requires std::same_as<Value, bool>
      : BasicGrid(width, height, initialValue) {
    if (!bitRepresentation.empty()) _unpackBits(bitRepresentation);
  }

  BasicGrid(const BasicGrid& other)
      : width(other.width), height(other.height), data(std::make_shared<std::vector<Column>>(*other.data)) {}
  BasicGrid& operator=(const BasicGrid& other) {
    if (this != &other) *this = BasicGrid(other);
    return *this;
  }
  BasicGrid(BasicGrid&&) noexcept = default;
  BasicGrid& operator=(BasicGrid&&) noexcept = default;

  // Column x; assigning to it replaces the whole column. Throws
  // std::out_of_range for an x off the grid, and the column's [] likewise
  // for a y off it.
  Column& operator[](int x) { return (*data)[checkedColumn(x)]; }
  const Column& operator[](int x) const { return (*data)[checkedColumn(x)]; }

  std::size_t checkedColumn(int x) const {
    if (x < 0 || x >= width)
      throw std::out_of_range("grid column " + std::to_string(x) + " is off a grid " + std::to_string(width) +
                              " wide");
    return static_cast<std::size_t>(x);
  }

  BasicGrid copy() const { return BasicGrid(*this); }
  BasicGrid deepCopy() const { return copy(); }
  BasicGrid shallowCopy() const { return BasicGrid(width, height, data); }
  // True when both grids stand over the same columns.
  bool sharesCellsWith(const BasicGrid& other) const { return data == other.data; }

  int count(const Value& item = Value(true)) const {
    int n = 0;
    for (const Column& column : *data)
      for (const auto& cell : column) n += (Value(cell) == item);
    return n;
  }

  // Positions of the cells equal to key: x ascending, then y ascending.
  std::vector<Cell> asList(const Value& key = Value(true)) const {
    std::vector<Cell> list;
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y)
        if ((*this)[x][y] == key) list.emplace_back(x, y);
    return list;
  }

  // One line per row, top row first; "T"/"F" for truth values; no final line break.
  std::string toString() const {
    std::string text;
    for (int y = height - 1; y >= 0; --y) {
      for (int x = 0; x < width; ++x) text += detail::cellChar(Value((*this)[x][y]));
      if (y > 0) text += '\n';
    }
    return text;
  }

  Cell _cellIndexToPosition(int index) const { return {index / height, index % height}; }

  // width, height, then 30 cells to a number, the first cell of a group worth
  // 2^29; the number of the last, partial group is always appended.
  PackedBits packBits() const
    requires std::same_as<Value, bool>
  {
    PackedBits bits{width, height};
    long long current = 0;
    const int cells = width * height;
    for (int k = 0; k < cells; ++k) {
      const auto [x, y] = _cellIndexToPosition(k);
      if ((*this)[x][y]) current += 1LL << (CELLS_PER_INT - 1 - k % CELLS_PER_INT);
      if ((k + 1) % CELLS_PER_INT == 0) {
        bits.push_back(current);
        current = 0;
      }
    }
    bits.push_back(current);
    return bits;
  }

  // Assigns the unpacked values to the cells in index order until all are filled.
  void _unpackBits(const PackedBits& bits)
    requires std::same_as<Value, bool>
  {
    const int cells = width * height;
    int cell = 0;
    for (long long packed : bits)
      for (bool value : _unpackInt(packed, CELLS_PER_INT)) {
        if (cell == cells) return;
        const auto [x, y] = _cellIndexToPosition(cell++);
        (*this)[x][y] = value;
      }
  }

  // size truth values, most significant first; a surplus above 2^30 only
  // makes more leading cells true.
  static std::vector<bool> _unpackInt(long long packed, int size)
    requires std::same_as<Value, bool>
  {
    if (packed < 0) throw std::runtime_error("must be a positive integer");
    if (size < 0 || size > CELLS_PER_INT)
      throw std::runtime_error("a packed number holds 0 to 30 cells, not " + std::to_string(size));
    std::vector<bool> values;
    values.reserve(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
      const long long n = 1LL << (CELLS_PER_INT - 1 - i);
      values.push_back(packed >= n);
      if (packed >= n) packed -= n;
    }
    return values;
  }

  // The sum of 2^k over the true cells (k = x * height + y), reduced modulo
  // the prime 2^61 - 1 so that small grids hash to the sum itself.
  std::size_t hash() const
    requires std::same_as<Value, bool>
  {
    constexpr unsigned long long modulus = (1ULL << 61) - 1;
    unsigned long long sum = 0;
    unsigned long long worth = 1;
    for (const Column& column : *data)
      for (bool cell : column) {
        if (cell) sum = (sum + worth) % modulus;
        worth = (worth * 2) % modulus;
      }
    return static_cast<std::size_t>(sum);
  }

  // Equal cells column by column.
  friend bool operator==(const BasicGrid& a, const BasicGrid& b) { return *a.data == *b.data; }
  friend auto operator<=>(const BasicGrid& a, const BasicGrid& b) { return *a.data <=> *b.data; }

  int width;
  int height;

 private:
  BasicGrid(int width, int height, std::shared_ptr<std::vector<Column>> shared)
      : width(width), height(height), data(std::move(shared)) {}

  static std::shared_ptr<std::vector<Column>> makeColumns(int width, int height, Value initialValue) {
    detail::checkGridSize(width, height);
    return std::make_shared<std::vector<Column>>(static_cast<std::size_t>(width),
                                                 Column(static_cast<std::size_t>(height), initialValue));
  }

  std::shared_ptr<std::vector<Column>> data;
};

// The boolean grid of walls and food.
using Grid = BasicGrid<bool>;
// A grid of characters, the canvas of the game state's picture.
using CharGrid = BasicGrid<char>;

// A new grid from a packed form: its first two numbers are the size.
Grid reconstituteGrid(const PackedBits& bitRep);
// A grid comes back unchanged.
inline const Grid& reconstituteGrid(const Grid& grid) { return grid; }

template <class Value>
std::ostream& operator<<(std::ostream& out, const BasicGrid<Value>& grid) {
  return out << grid.toString();
}

}  // namespace mdplab::board

template <>
struct std::hash<mdplab::board::Grid> {
  std::size_t operator()(const mdplab::board::Grid& grid) const { return grid.hash(); }
};
