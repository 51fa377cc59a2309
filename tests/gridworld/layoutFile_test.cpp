#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "mdplab/gridworld/layoutFile.hpp"
#include "mdplab/gridworld/layouts.hpp"

using namespace mdplab::gridworld;

namespace {

// The grid as Grid::toString draws it, or the error's text.
std::string read(const std::string& text) {
  const auto result = parseLayout(text, "maze.txt");
  if (const auto* error = std::get_if<LayoutError>(&result)) return "error " + error->toString();
  return std::get<Grid>(result).toString();
}

}  // namespace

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
