#pragma once
// Positions and matrices: the Manhattan distance between two positions, the
// transpose of a matrix given as rows, and the positions of the cells that
// hold a value.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mdplab::core {

// A row shorter than the first row of its matrix.
class RaggedMatrixError : public std::runtime_error {
 public:
  RaggedMatrixError(std::size_t row, std::size_t columns)
      : std::runtime_error("matrix row " + std::to_string(row) + " has fewer than " + std::to_string(columns) +
                           " elements") {}
};

// |x1 - x2| + |y1 - y2|.
template <class T>
T manhattanDistance(const std::pair<T, T>& xy1, const std::pair<T, T>& xy2) {
  const T dx = xy1.first < xy2.first ? xy2.first - xy1.first : xy1.first - xy2.first;
  const T dy = xy1.second < xy2.second ? xy2.second - xy1.second : xy1.second - xy2.second;
  return dx + dy;
}

// The transpose: row j of the result holds the j-th element of every row.
// The column count is the first row's.
template <class T>
std::vector<std::vector<T>> arrayInvert(const std::vector<std::vector<T>>& array) {
  if (array.empty()) return {};
  const std::size_t columns = array.front().size();
  std::vector<std::vector<T>> result(columns);
  for (auto& row : result) row.reserve(array.size());
  for (std::size_t r = 0; r < array.size(); ++r) {
    if (array[r].size() < columns) throw RaggedMatrixError(r, columns);
    for (std::size_t c = 0; c < columns; ++c) result[c].push_back(array[r][c]);
  }
  return result;
}

// The (row, column) positions of the cells equal to value, rows first, the
// column count taken from the first row. A matrix without rows gives none.
template <class T, class V = bool>
std::vector<std::pair<std::size_t, std::size_t>> matrixAsList(const std::vector<std::vector<T>>& matrix,
                                                              const V& value = true) {
  std::vector<std::pair<std::size_t, std::size_t>> cells;
  if (matrix.empty()) return cells;
  const std::size_t columns = matrix.front().size();
  for (std::size_t r = 0; r < matrix.size(); ++r) {
    if (matrix[r].size() < columns) throw RaggedMatrixError(r, columns);
    for (std::size_t c = 0; c < columns; ++c)
      if (matrix[r][c] == value) cells.emplace_back(r, c);
  }
  return cells;
}

}  // namespace mdplab::core
