#pragma once
// The layout reader as it was before it read in one pass straight into the
// board: words and rows of cells built line by line, then the board. Kept
// here only as the reference the one-pass reader must agree with, on grids
// and on faults alike.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "mdplab/core/parseWhole.hpp"
#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/layoutFile.hpp"

namespace reference {

using mdplab::gridworld::Cell;
using mdplab::gridworld::Grid;
using mdplab::gridworld::LayoutError;
using mdplab::gridworld::makeGrid;
namespace core = mdplab::core;

inline bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Where the line holds a control character other than a tab, if anywhere.
inline std::optional<std::size_t> firstControlCharacter(std::string_view line) {
  const auto found = std::find_if(line.begin(), line.end(), [](char c) {
    return c != '\t' && (std::iscntrl(static_cast<unsigned char>(c)) != 0);
  });
  if (found == line.end()) return std::nullopt;
  return static_cast<std::size_t>(found - line.begin());
}

// Bytes outside printable ASCII as \xHH.
inline std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::isprint(static_cast<unsigned char>(c)) != 0) {
      out += c;
      continue;
    }
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    out += code;
  }
  return out;
}

inline bool looksLikeNumber(std::string_view word) {
  return !word.empty() && word.find_first_not_of("+-0123456789") == std::string_view::npos &&
         word.find_first_of("0123456789") != std::string_view::npos;
}

// One cell as written, and the column it starts at.
struct Word {
  std::string_view text;
  int column;
};

// The words of a line between whitespace.
inline std::vector<Word> wordsOf(std::string_view line) {
  std::vector<Word> words;
  for (std::size_t at = 0; at < line.size();) {
    if (isSpace(line[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && !isSpace(line[end])) ++end;
    words.push_back({line.substr(at, end - at), static_cast<int>(at) + 1});
    at = end;
  }
  return words;
}

// Whether the rows are written without spaces: some word of them is longer
// than one character and no number.
inline bool writtenWithoutSpaces(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines)
    for (const Word& word : wordsOf(line))
      if (word.text.size() > 1 && !looksLikeNumber(word.text)) return true;
  return false;
}

// The cells of a line: its words, or, for rows written without spaces, its
// characters up to the last one that is not a space.
inline std::vector<Word> cellsOf(std::string_view line, bool withoutSpaces) {
  std::vector<Word> words = wordsOf(line);
  if (!withoutSpaces || words.empty()) return words;
  std::vector<Word> cells;
  const std::size_t end = static_cast<std::size_t>(words.back().column - 1) + words.back().text.size();
  for (std::size_t at = 0; at < end; ++at) cells.push_back({line.substr(at, 1), static_cast<int>(at) + 1});
  return cells;
}


inline std::variant<Grid, LayoutError> referenceParseLayout(std::string_view text, std::string_view file) {
  const std::string name(file);
  // The lines without their comments and line ends (LF, CRLF or CR).
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    if (const auto control = firstControlCharacter(line))
      return LayoutError{name, static_cast<int>(lines.size()) + 1, static_cast<int>(*control) + 1,
                         "control character '" + escaped(line.substr(*control, 1)) +
                             "' (a layout holds cells, spaces, tabs and line ends)"};
    lines.push_back(line.substr(0, line.find(';')));
  }
  const bool withoutSpaces = writtenWithoutSpaces(lines);

  std::vector<std::vector<Cell>> rows;
  int firstRowLine = 0;
  std::optional<std::pair<int, int>> start;  // line and column of the start cell
  int lineNumber = 0;
  for (std::string_view line : lines) {
    ++lineNumber;
    const std::vector<Word> cells = cellsOf(line, withoutSpaces);
    if (cells.empty()) continue;

    std::vector<Cell> row;
    for (const Word& cell : cells) {
      const auto error = [&](const std::string& message) {
        return LayoutError{name, lineNumber, cell.column, message};
      };
      if (cell.text == "." || cell.text == " " || (cell.text.size() == 1 && isSpace(cell.text[0]))) {
        row.emplace_back(" ");
      } else if (cell.text == "#") {
        row.emplace_back("#");
      } else if (cell.text == "S") {
        if (start)
          return error("a second start cell 'S' (the first is at " + std::to_string(start->first) + ":" +
                       std::to_string(start->second) + ")");
        start = {lineNumber, cell.column};
        row.emplace_back("S");
      } else if (const auto reward = core::parseWhole<int>(cell.text, core::PlusSign::accepted)) {  // an exit
        row.emplace_back(*reward);
      } else if (looksLikeNumber(cell.text)) {
        return error("exit reward out of range '" + escaped(cell.text) + "'");
      } else {
        return error("unknown cell '" + escaped(cell.text) + "' (use '.', '#', 'S' or a whole number)");
      }
    }
    if (rows.empty()) firstRowLine = lineNumber;
    if (!rows.empty() && row.size() != rows.front().size())
      return LayoutError{name, lineNumber, 1,
                         "row of " + std::to_string(row.size()) + " cells, but the first row (line " +
                             std::to_string(firstRowLine) + ") has " + std::to_string(rows.front().size())};
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return LayoutError{name, 1, 1, "no rows: a layout needs at least one row of cells"};
  if (!start) return LayoutError{name, firstRowLine, 1, "no start cell 'S'"};
  return makeGrid(rows);
}

}  // namespace reference
