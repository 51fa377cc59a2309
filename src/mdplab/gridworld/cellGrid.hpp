#pragma once
// The grid world's board: cells (open, wall, start, exit) in columns.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mdplab/core/checkedColumn.hpp"
#include "mdplab/gridworld/state.hpp"

namespace mdplab::gridworld {

// A board cell: empty " ", wall "#", start "S", or an exit paying a whole number.
class Cell {
 public:
  enum class Kind { Empty, Wall, Start, Exit };

  Cell() = default;
  Cell(const char* text);  // " ", "#" or "S"
  Cell(int reward) : kind_(Kind::Exit), reward_(reward) {}

  Kind kind() const { return kind_; }
  bool isWall() const { return kind_ == Kind::Wall; }
  bool isStart() const { return kind_ == Kind::Start; }
  bool isExit() const { return kind_ == Kind::Exit; }
  int reward() const { return reward_; }
  // " ", "#", "S", or the reward as a whole number.
  std::string toString() const;

  friend bool operator==(const Cell&, const Cell&) = default;

 private:
  Kind kind_ = Kind::Empty;
  int reward_ = 0;
};

// The board: width columns of height cells, read as grid[x][y].
//
// Copying a grid copies its cells; shallowCopy() makes a second grid over the
// very same columns, so changes through either show in both. The columns are
// shared-owned, so a shallow copy stays valid while either lives.
class Grid {
 public:
  using Column = core::CheckedColumn<Cell>;

  Grid(int width, int height, Cell initialValue = Cell(" "));
  Grid(const Grid& other);
  Grid& operator=(const Grid& other);
  Grid(Grid&&) noexcept = default;
  Grid& operator=(Grid&&) noexcept = default;

  int width;
  int height;
  static constexpr std::string_view terminalState = State::terminalName;

  // A column; throws std::out_of_range for an x off the grid, and the
  // column's [] likewise for a y off it.
  Column& operator[](int x) { return (*data_)[checkedColumn(x)]; }
  const Column& operator[](int x) const { return (*data_)[checkedColumn(x)]; }
  bool contains(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  void setColumn(int x, Column column) { (*data_)[static_cast<std::size_t>(x)] = std::move(column); }

  Grid copy() const { return *this; }
  Grid deepCopy() const { return copy(); }
  Grid shallowCopy() const { return Grid(width, height, data_); }
  // True when both grids stand over the same columns.
  bool sharesCellsWith(const Grid& other) const { return data_ == other.data_; }

  // Rows from the top down, each row's cells from x = 0.
  std::string toString() const;

  friend bool operator==(const Grid& a, const Grid& b) { return *a.data_ == *b.data_; }

 private:
  Grid(int width, int height, std::shared_ptr<std::vector<Column>> shared)
      : width(width), height(height), data_(std::move(shared)) {}

  std::size_t checkedColumn(int x) const {
    if (x < 0 || x >= width) [[unlikely]]
      throwOffGrid(x);
    return static_cast<std::size_t>(x);
  }
  [[noreturn]] void throwOffGrid(int x) const;

  std::shared_ptr<std::vector<Column>> data_;
};

// Rows of cells, top row first, into a board: row i becomes y = height - 1 - i.
// Throws std::invalid_argument for no rows, rows of different lengths or more
// than one start cell.
Grid makeGrid(const std::vector<std::vector<Cell>>& rows);

// Throws std::out_of_range naming a state off the grid.
[[noreturn]] void throwOffGrid(const State& state, const Grid& grid);

}  // namespace mdplab::gridworld
