/*
 * Parses and prints board cells, and builds boards from rows of them. A Grid holds its columns
 * through a shared pointer: copy construction and copy assignment make fresh columns, while the
 * private constructor behind shallowCopy shares them. makeGrid flips the rows so the first row
 * given lands at the top y, and it checks row lengths and start cells as it goes.
 */
#include "mdplab/gridworld/cellGrid.hpp"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mdplab::gridworld {

Cell::Cell(const char* text) {
  // A string_view cannot be built from a null pointer, so null is refused before one is made.
  if (!text) throw std::invalid_argument("not a cell: a null text (use \" \", \"#\", \"S\" or a number)");
  const std::string_view t(text);
  if (t == " ") kind_ = Kind::Empty;
  else if (t == "#") kind_ = Kind::Wall;
  else if (t == "S") kind_ = Kind::Start;
  else throw std::invalid_argument("not a cell: \"" + std::string(t) + "\" (use \" \", \"#\", \"S\" or a number)");
}

std::string Cell::toString() const {
  switch (kind_) {
    case Kind::Empty: return " ";
    case Kind::Wall: return "#";
    case Kind::Start: return "S";
    // An exit prints its reward's digits, so a cell of -10 takes three characters and widens its
    // row in toString.
    case Kind::Exit: return std::to_string(reward_);
  }
  return " ";
}

Grid::Grid(int width, int height, Cell initialValue)
    : width(width),
      height(height),
      data_(std::make_shared<std::vector<Column>>(static_cast<std::size_t>(width),
                                                  Column(static_cast<std::size_t>(height), initialValue))) {}

void Grid::throwOffGrid(int x) const {
  throw std::out_of_range("grid column " + std::to_string(x) + " is off a grid " + std::to_string(width) + " wide");
}

Grid::Grid(const Grid& other)
    : width(other.width), height(other.height), data_(std::make_shared<std::vector<Column>>(*other.data_)) {}

Grid& Grid::operator=(const Grid& other) {
  // Assignment goes through the copy constructor and a move, so the target gets fresh columns, and
  // a shallow copy that shared its old columns keeps those columns.
  if (this != &other) *this = Grid(other);
  return *this;
}

std::string Grid::toString() const {
  std::string out;
  // Walks y downward so the top row prints first, with no line end after the bottom row.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) out += (*this)[x][static_cast<std::size_t>(y)].toString();
    if (y > 0) out += '\n';
  }
  return out;
}

Grid makeGrid(const std::vector<std::vector<Cell>>& rows) {
  if (rows.empty() || rows.front().empty()) throw std::invalid_argument("a layout needs at least one row and one column");
  const int width = static_cast<int>(rows.front().size());
  const int height = static_cast<int>(rows.size());
  Grid grid(width, height);
  int starts = 0;
  for (int i = 0; i < height; ++i) {
    const auto& row = rows[static_cast<std::size_t>(i)];
    if (static_cast<int>(row.size()) != width)
      throw std::invalid_argument("a layout's rows must be equally long: row " + std::to_string(i) + " has " +
                                  std::to_string(row.size()) + " cells, the first " + std::to_string(width));
    for (int x = 0; x < width; ++x) {
      const Cell& cell = row[static_cast<std::size_t>(x)];
      if (cell.isStart() && ++starts > 1) throw std::invalid_argument("a layout has at most one start cell \"S\"");
      grid[x][static_cast<std::size_t>(height - 1 - i)] = cell;
    }
  }
  return grid;
}

void throwOffGrid(const State& state, const Grid& grid) {
  throw std::out_of_range("state " + state.toString() + " is off the " + std::to_string(grid.width) + " x " +
                          std::to_string(grid.height) + " grid");
}

}  // namespace mdplab::gridworld
