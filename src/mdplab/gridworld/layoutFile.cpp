#include "mdplab/gridworld/layoutFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <limits>
#include <vector>

#include "mdplab/core/parseWhole.hpp"
#include "mdplab/gridworld/layouts.hpp"

namespace mdplab::gridworld {

namespace {

// Where the line holds a control character other than a tab (which
// separates cells), if anywhere.
std::optional<std::size_t> firstControlCharacter(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at) {
    const auto c = static_cast<unsigned char>(line[at]);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return at;
  }
  return std::nullopt;
}

// The text with every byte outside printable ASCII written as \xHH, so that
// messages stay readable text (and valid UTF-8) whatever the file holds.
std::string escaped(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xf];
    }
  }
  return out;
}

bool looksLikeNumber(std::string_view word) {
  return !word.empty() && word.find_first_not_of("+-0123456789") == std::string_view::npos &&
         word.find_first_of("0123456789") != std::string_view::npos;
}

// Only a space or a tab can separate cells: every other control character
// is refused before the cells are read.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The lines of a text without their line ends (LF, CRLF or CR), in order.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  // The next line, or nothing after the last one (a text ending in a line
  // end has an empty last line).
  std::optional<std::string_view> next() {
    if (at_ > text_.size()) return std::nullopt;
    std::size_t end = text_.find_first_of("\r\n", at_);
    if (end == std::string_view::npos) end = text_.size();
    const std::string_view line = text_.substr(at_, end - at_);
    at_ = end + (text_.substr(end, 2) == "\r\n" ? 2 : 1);
    return line;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

std::string_view withoutComment(std::string_view line) { return line.substr(0, line.find(';')); }

// What a first look over the whole text finds before any cell is read: the
// first control character (a fault before all others), whether the rows
// are written without spaces (some word is longer than one character and no
// number), and how many lines hold cells.
struct Survey {
  std::optional<LayoutError> fault;
  bool withoutSpaces = false;
  std::size_t rows = 0;
};

Survey survey(std::string_view text, const std::string& name, LayoutCells cells) {
  Survey found;
  found.withoutSpaces = cells == LayoutCells::Characters;
  Lines lines(text);
  int lineNumber = 0;
  while (const auto whole = lines.next()) {
    ++lineNumber;
    if (const auto control = firstControlCharacter(*whole)) {
      found.fault = LayoutError{name, lineNumber, static_cast<int>(*control) + 1,
                                "control character '" + escaped(whole->substr(*control, 1)) +
                                    "' (a layout holds cells, spaces, tabs and line ends)"};
      return found;
    }
    const std::string_view line = withoutComment(*whole);
    bool hasCells = cells == LayoutCells::Characters && !line.empty();
    for (std::size_t at = 0; at < line.size();) {
      if (isBlank(line[at])) {
        ++at;
        continue;
      }
      std::size_t end = at;
      while (end < line.size() && !isBlank(line[end])) ++end;
      hasCells = true;
      if (end - at > 1 && !looksLikeNumber(line.substr(at, end - at))) found.withoutSpaces = true;
      at = end;
    }
    found.rows += hasCells ? 1 : 0;
  }
  return found;
}

// Calls cell(text, column) for each cell of a line: its words, or, for rows
// written without spaces, its characters up to the last one that is not a
// space (every one with LayoutCells::Characters). Stops at the first fault
// cell returns.
template <class Cell>
std::optional<LayoutError> forEachCell(std::string_view line, bool withoutSpaces, LayoutCells cells, Cell&& cell) {
  std::size_t last = line.size();
  while (cells == LayoutCells::Surveyed && last > 0 && isBlank(line[last - 1])) --last;
  if (withoutSpaces) {
    for (std::size_t at = 0; at < last; ++at)
      if (auto fault = cell(line.substr(at, 1), static_cast<int>(at) + 1)) return fault;
    return std::nullopt;
  }
  for (std::size_t at = 0; at < last;) {
    if (isBlank(line[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < last && !isBlank(line[end])) ++end;
    if (auto fault = cell(line.substr(at, end - at), static_cast<int>(at) + 1)) return fault;
    at = end;
  }
  return std::nullopt;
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

// Two looks at the text and no copy of it: the survey (faults that come
// before all others, the form of the rows, their number), then the cells,
// row by row through one reused row, straight into the board's columns.
std::variant<Grid, LayoutError> parseLayout(std::string_view text, std::string_view file, LayoutCells cells) {
  const std::string name(file);
  const Survey found = survey(text, name, cells);
  if (found.fault) return *found.fault;
  const int height = static_cast<int>(found.rows);

  static const Cell open(" "), wall("#"), startCell("S");
  std::optional<Grid> grid;
  std::vector<Cell> row;
  int rowsRead = 0;
  int firstRowLine = 0;
  std::optional<std::pair<int, int>> start;  // line and column of the start cell
  int lineNumber = 0;
  Lines lines(text);
  while (const auto whole = lines.next()) {
    ++lineNumber;
    row.clear();
    const auto fault = forEachCell(
        withoutComment(*whole), found.withoutSpaces, cells, [&](std::string_view cell, int column) -> std::optional<LayoutError> {
          const auto error = [&](const std::string& message) { return LayoutError{name, lineNumber, column, message}; };
          if (cell.size() == 1) {
            switch (cell[0]) {
              case '.': case ' ': case '\t': row.push_back(open); return std::nullopt;
              case '#': row.push_back(wall); return std::nullopt;
              case 'S':
                if (start)
                  return error("a second start cell 'S' (the first is at " + std::to_string(start->first) + ":" +
                               std::to_string(start->second) + ")");
                start = {lineNumber, column};
                row.push_back(startCell);
                return std::nullopt;
              default:
                if (cell[0] >= '0' && cell[0] <= '9') {
                  row.emplace_back(cell[0] - '0');
                  return std::nullopt;
                }
            }
          }
          if (const auto reward = core::parseWhole<int>(cell, core::PlusSign::accepted)) {  // an exit
            row.emplace_back(*reward);
            return std::nullopt;
          }
          if (looksLikeNumber(cell)) return error("exit reward out of range '" + escaped(cell) + "'");
          return error("unknown cell '" + escaped(cell) + "' (use '.', '#', 'S' or a whole number)");
        });
    if (fault) return *fault;
    if (row.empty()) continue;
    if (!grid) {
      firstRowLine = lineNumber;
      grid.emplace(static_cast<int>(row.size()), height);
    } else if (static_cast<int>(row.size()) != grid->width) {
      return LayoutError{name, lineNumber, 1,
                         "row of " + std::to_string(row.size()) + " cells, but the first row (line " +
                             std::to_string(firstRowLine) + ") has " + std::to_string(grid->width)};
    }
    const auto y = static_cast<std::size_t>(height - 1 - rowsRead++);
    for (int x = 0; x < grid->width; ++x) (*grid)[x].unchecked(y) = row[static_cast<std::size_t>(x)];
  }
  if (!grid) return LayoutError{name, 1, 1, "no rows: a layout needs at least one row of cells"};
  if (!start) return LayoutError{name, firstRowLine, 1, "no start cell 'S'"};
  return std::move(*grid);
}

std::variant<Grid, LayoutError> readLayoutFile(const std::string& path) {
  const auto failed = [&](const std::string& reason) { return LayoutError{path, 0, 0, "cannot read: " + reason}; };
  // Opened without blocking, so that a FIFO nobody writes to cannot hold the
  // program; only a regular file is read, and no further than a layout can
  // be long (/dev/zero would otherwise fill the memory).
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(std::strerror(errno));
  const auto closeAfter = std::unique_ptr<const int, void (*)(const int*)>(&fd, [](const int* f) { close(*f); });
  struct stat status {};
  if (fstat(fd, &status) != 0) return failed(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return failed("it is a directory");
  if (!S_ISREG(status.st_mode)) return failed("it is not a regular file");
  std::string text;
  text.reserve(std::min(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)), kLargestLayoutFile + 1));
  std::array<char, 1 << 16> chunk;
  for (;;) {
    const ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(std::strerror(errno));
    if (n == 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(n));
    if (text.size() > kLargestLayoutFile) return failed("a layout file is at most 16 MiB");
  }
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
