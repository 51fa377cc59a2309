#include "mdplab/gridworld/layoutFile.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "mdplab/core/parseWhole.hpp"
#include "mdplab/gridworld/layouts.hpp"

namespace mdplab::gridworld {

namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool looksLikeNumber(std::string_view word) {
  return !word.empty() && word.find_first_not_of("+-0123456789") == std::string_view::npos &&
         word.find_first_of("0123456789") != std::string_view::npos;
}

// One cell as written, and the column it starts at.
struct Word {
  std::string_view text;
  int column;
};

// The words of a line between whitespace.
std::vector<Word> wordsOf(std::string_view line) {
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
bool writtenWithoutSpaces(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines)
    for (const Word& word : wordsOf(line))
      if (word.text.size() > 1 && !looksLikeNumber(word.text)) return true;
  return false;
}

// The cells of a line: its words, or, for rows written without spaces, its
// characters up to the last one that is not a space.
std::vector<Word> cellsOf(std::string_view line, bool withoutSpaces) {
  std::vector<Word> words = wordsOf(line);
  if (!withoutSpaces || words.empty()) return words;
  std::vector<Word> cells;
  const std::size_t end = static_cast<std::size_t>(words.back().column - 1) + words.back().text.size();
  for (std::size_t at = 0; at < end; ++at) cells.push_back({line.substr(at, 1), static_cast<int>(at) + 1});
  return cells;
}

}  // namespace

bool pathExists(const std::string& path) {
  std::error_code error;  // a path that cannot even be looked at is taken for absent
  return std::filesystem::exists(path, error);
}

std::string LayoutError::toString() const {
  if (line == 0) return file + ": " + message;
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

std::variant<Grid, LayoutError> parseLayout(std::string_view text, std::string_view file) {
  const std::string name(file);
  // The lines without their comments and line ends.
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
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
        return error("exit reward out of range '" + std::string(cell.text) + "'");
      } else {
        return error("unknown cell '" + std::string(cell.text) + "' (use '.', '#', 'S' or a whole number)");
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

std::variant<Grid, LayoutError> readLayoutFile(const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return LayoutError{path, 0, 0, "cannot read: it is a directory"};
  std::ifstream in(path, std::ios::binary);
  if (!in) return LayoutError{path, 0, 0, "cannot read: " + std::string(std::strerror(errno))};
  // Read no further than a layout can be long: a path such as /dev/zero
  // would otherwise fill the memory.
  std::string text;
  std::array<char, 1 << 16> chunk;
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
    text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    if (text.size() > kLargestLayoutFile)
      return LayoutError{path, 0, 0, "cannot read: a layout file is at most 16 MiB"};
  }
  if (in.bad()) return LayoutError{path, 0, 0, "cannot read: " + std::string(std::strerror(errno))};
  return parseLayout(text, path);
}

std::optional<LayoutError> checkLayoutFile(const std::string& path) {
  auto result = readLayoutFile(path);
  if (auto* error = std::get_if<LayoutError>(&result)) return *error;
  return std::nullopt;
}

std::shared_ptr<Tilescape> namedOrFileLayout(const std::string& nameOrPath) {
  if (auto layout = makeLayout(nameOrPath)) return layout;
  if (!pathExists(nameOrPath)) return nullptr;
  auto result = readLayoutFile(nameOrPath);
  if (auto* error = std::get_if<LayoutError>(&result)) throw LayoutFileError(*error);
  return std::make_shared<Tilescape>(std::get<Grid>(std::move(result)));
}

}  // namespace mdplab::gridworld
