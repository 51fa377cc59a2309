#pragma once
// Layouts from plain text files, one row per line from the top:
//   `.` or a space   an open cell        `#`  a wall
//   `S`              the start           an integer (optionally signed): an exit paying it
// Cells are separated by whitespace; rows of single-character cells may be
// written without spaces (`S..1`), and then a space is an open cell: the
// rows are read one character per cell when some whitespace-separated word
// of them is longer than one character and no integer. `;` starts a comment to
// the end of the line; blank lines are skipped. Noise and living reward are
// not part of a layout.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::gridworld {


// What is wrong with a layout text, and where: "maze.txt:3:5: unknown cell 'x'".
// Line and column count from 1; 0 where the fault has no place (unreadable).
struct LayoutError {
  std::string file;
  int line = 0;
  int column = 0;
  std::string message;

  std::string toString() const;
  friend bool operator==(const LayoutError&, const LayoutError&) = default;
};

// How a line's cells are told apart: as the text shows (words, or
// characters when some word is longer than one character and no number),
// or one character per cell with every blank a cell, trailing ones too
// (rows of text given one by one, where a space is an open cell).
enum class LayoutCells { Surveyed, Characters };

// The grid the text describes, or the first fault found in it: an unknown
// cell, an exit reward out of range, rows of different lengths, no start
// cell or a second one, no rows at all. `file` names the text in errors.
std::variant<Grid, LayoutError> parseLayout(std::string_view text, std::string_view file,
                                            LayoutCells cells = LayoutCells::Surveyed);

// The longest layout file read, in bytes (a grid of millions of cells).
inline constexpr std::size_t kLargestLayoutFile = std::size_t{16} << 20;

// parseLayout on a file's contents, or the error that it cannot be read (or
// is longer than kLargestLayoutFile).
std::variant<Grid, LayoutError> readLayoutFile(const std::string& path);

// The fault of a layout file, or nothing when it makes a layout.
std::optional<LayoutError> checkLayoutFile(const std::string& path);

class LayoutFileError : public std::runtime_error {
 public:
  explicit LayoutFileError(const LayoutError& error) : std::runtime_error(error.toString()) {}
};

// Whether something is at the path (false also when it cannot be looked at).
bool pathExists(const std::string& path);

// The built-in layout of that name, else the layout in the file of that
// path; nullptr when it is neither; LayoutFileError for a faulty file.
std::shared_ptr<Tilescape> namedOrFileLayout(const std::string& nameOrPath);

}  // namespace mdplab::gridworld
