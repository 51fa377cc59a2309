#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "mdplab/gridworld/layoutFile.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "referenceLayout.hpp"

using namespace mdplab::gridworld;

namespace {

// The grid as Grid::toString draws it, or the error's text.
std::string read(const std::string& text) {
  const auto result = parseLayout(text, "maze.txt");
  if (const auto* error = std::get_if<LayoutError>(&result)) return "error " + error->toString();
  return std::get<Grid>(result).toString();
}

// What a reading came to: the board's size and cells, or the fault.
std::string outcome(const std::variant<Grid, LayoutError>& result) {
  if (const auto* error = std::get_if<LayoutError>(&result)) return "error " + error->toString();
  const Grid& grid = std::get<Grid>(result);
  return std::to_string(grid.width) + "x" + std::to_string(grid.height) + "\n" + grid.toString();
}

// Layout texts, mostly sound boards in either written form, some with one
// fault put in: a stray cell, a second start, a short row, a control
// character, a byte outside ASCII, a reward out of range; with comments,
// blank lines and every kind of line end.
std::string randomLayoutText(std::mt19937& random) {
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::vector<std::string> cells{".", " ", "#", "#", "3", "-1", "+12", "10"};
  const std::vector<std::string> lineEnds{"\n", "\r\n", "\r"};
  const bool packed = pick(2) == 0;  // one character per cell, no separators
  const std::size_t width = 1 + pick(6), height = 1 + pick(5);
  const std::size_t startRow = pick(height), startColumn = pick(width);
  std::string text;
  for (std::size_t row = 0; row < height; ++row) {
    if (pick(6) == 0) text += pick(2) ? "; a comment" + lineEnds[pick(3)] : lineEnds[pick(3)];
    for (std::size_t x = 0; x < width; ++x) {
      std::string cell = row == startRow && x == startColumn ? "S" : cells[pick(packed ? 4 : cells.size())];
      if (packed && cell == "#" && pick(3) == 0) cell = std::to_string(pick(10));
      if (!packed && x > 0) text += pick(3) ? " " : "\t";
      text += cell;
    }
    if (pick(5) == 0) text += " ; the row's end";
    text += lineEnds[pick(3)];
  }
  if (pick(3) == 0) {
    const std::vector<std::string> faults{"x", "S", "\x01", "\xff", "99999999999", "-", "S.", "\x7f", "#1#"};
    std::string fault = faults[pick(faults.size())];
    const std::size_t at = pick(text.size() + 1);
    text.insert(at, packed || pick(2) ? fault : " " + fault + " ");
  }
  if (pick(8) == 0) text.erase(pick(text.size() + 1), 1 + pick(3));  // a short row, a row joined to the next
  return text;
}

}  // namespace

// The one-pass reader gives the grids and faults of the reader it replaced
// (kept in referenceLayout.hpp) on every built-in layout's file and on
// thousands of generated texts, sound and faulty.
TEST(LayoutFile, OnePassReaderAgreesWithTheReferenceReader) {
  std::vector<std::string> texts;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/examples/layouts")) {
    std::ifstream file(entry.path(), std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  ASSERT_GE(texts.size(), layoutNames().size());
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i) texts.push_back(randomLayoutText(random));
  int grids = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const auto read = parseLayout(text, "maze.txt");
    const auto expected = reference::referenceParseLayout(text, "maze.txt");
    ASSERT_EQ(outcome(read), outcome(expected));
    if (std::holds_alternative<Grid>(read)) {
      EXPECT_EQ(std::get<Grid>(read), std::get<Grid>(expected));
      ++grids;
    }
  }
  // Both sound boards and faults were met in numbers.
  EXPECT_GT(grids, 1000);
  EXPECT_GT(static_cast<int>(texts.size()) - grids, 1000);
}

TEST(LayoutFile, WrittenFormsOfCells) {
  const std::vector<std::pair<std::string, std::string>> cases{
      // separated by whitespace, any amount of it; '.' open
      {". . . +1\n. # . -1\nS . . .\n", "   1\n # -1\nS   "},
      {"   .   -100\n\tS\t10\n", " -100\nS10"},
      // comments and blank lines around and between rows; CRLF line ends
      {"; a comment\n\nS . 1 ; the exit\r\n\n; end\n", "S 1"},
      // written without spaces: one character per cell, a space open, in
      // every row once one row is written so
      {"S..1\n#  #\n", "S  1\n#  #"},
      {"#  #\n\n; x\n S.1\n", "#  #\n S 1"},
      {"S. 1\n", "S  1"},
      // a row of one cell, a file without a final line end
      {"S", "S"},
      {"S\n-5", "S\n-5"},
  };
  for (const auto& [text, grid] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text), grid);
  }
}

TEST(LayoutFile, FaultsAreNamedWithFileLineAndColumn) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"S . .\n. . x\n", "maze.txt:2:5: unknown cell 'x' (use '.', '#', 'S' or a whole number)"},
      {"S.x1\n", "maze.txt:1:3: unknown cell 'x' (use '.', '#', 'S' or a whole number)"},
      {"S . 1\n. . -\n", "maze.txt:2:5: unknown cell '-' (use '.', '#', 'S' or a whole number)"},
      {"S . 99999999999\n", "maze.txt:1:5: exit reward out of range '99999999999'"},
      {"; only a comment\n. . 1\n. . .\n", "maze.txt:2:1: no start cell 'S'"},
      {"S . 1\n. . S\n", "maze.txt:2:5: a second start cell 'S' (the first is at 1:1)"},
      {"\nS . 1\n\n. .\n", "maze.txt:4:1: row of 2 cells, but the first row (line 2) has 3"},
      {"", "maze.txt:1:1: no rows: a layout needs at least one row of cells"},
      {"  ; nothing\n\n", "maze.txt:1:1: no rows: a layout needs at least one row of cells"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text), "error " + message);
  }
}

TEST(LayoutFile, EachBuiltInLayoutsFileMakesTheSameGrid) {
  for (const std::string& name : layoutNames()) {
    SCOPED_TRACE(name);
    const auto result = readLayoutFile(std::string(SOURCE_DIR) + "/examples/layouts/" + name + ".txt");
    ASSERT_TRUE(std::holds_alternative<Grid>(result)) << std::get<LayoutError>(result).toString();
    EXPECT_EQ(std::get<Grid>(result), makeLayout(name)->grid());
  }
}

TEST(LayoutFile, NamesComeBeforeFilesAndAFileThatCannotBeReadIsAnError) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "layoutFile_test";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "small.txt").string();
  std::ofstream(path) << "S 7\n";
  EXPECT_EQ(namedOrFileLayout(path)->grid().toString(), "S7");
  EXPECT_EQ(namedOrFileLayout("BookGrid")->grid(), getBookGrid()->grid());
  EXPECT_EQ(namedOrFileLayout((folder / "absent.txt").string()), nullptr);
  EXPECT_EQ(checkLayoutFile(folder.string())->toString(), folder.string() + ": cannot read: it is a directory");
  EXPECT_THROW(namedOrFileLayout(folder.string()), LayoutFileError);
  std::filesystem::remove_all(folder);
}

TEST(LayoutFile, LineEndsAreLfCrlfOrCrAndOtherControlCharactersAreFaults) {
  const std::vector<std::pair<std::string, std::string>> cases{
      // old Mac line ends, LF-CR (a line end and an empty line) and a mixture: two rows each
      {"S.1\r..#\r", "S 1\n  #"},
      {"S.1\n\r..#\n\r", "S 1\n  #"},
      {"S . 1\r\n. . #\r. . .\n", "S 1\n  #\n   "},
      // faults name their line and column, counted with every kind of line end
      {"S.1\r.\x01#\r", "error maze.txt:2:2: control character '\\x01' (a layout holds cells, spaces, tabs and line ends)"},
      {"S . 1\r\n. \x1b .\n", "error maze.txt:2:3: control character '\\x1b' (a layout holds cells, spaces, tabs and line ends)"},
      {std::string("S . 1\n.\0. .\n", 12), "error maze.txt:2:2: control character '\\x00' (a layout holds cells, spaces, tabs and line ends)"},
      {"S\f1\n", "error maze.txt:1:2: control character '\\x0c' (a layout holds cells, spaces, tabs and line ends)"},
  };
  for (const auto& [text, grid] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text), grid);
  }
}

TEST(LayoutFile, BytesOutsidePrintableAsciiAreNamedByTheirCodeInMessages) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"S.\xff" "1\n", "maze.txt:1:3: unknown cell '\\xff' (use '.', '#', 'S' or a whole number)"},
      {"S . 1\n. \xc3\xa9 .\n", "maze.txt:2:3: unknown cell '\\xc3' (use '.', '#', 'S' or a whole number)"},
      {"S \x7f 1\n", "maze.txt:1:3: control character '\\x7f' (a layout holds cells, spaces, tabs and line ends)"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text), "error " + message);
  }
}
