/*
 * Tests the board Grid: its text picture, packing into 30-bit numbers and back, hashing, cell
 * lists and counts, error texts, and how a shallow copy, which shares cell storage with its
 * source, differs from the independent copies. The expected packed values number cells column by
 * column, index x * height + y, with index 0 as the top bit, bit 29, of the first number, so each
 * case is also a worked example of the format.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mdplab/board/grid.hpp"
#include "tinyGame.hpp"

using mdplab::board::Cell;
using mdplab::board::Grid;
using mdplab::board::PackedBits;
using tiny::gridWith;

namespace {
// Runs f and returns the message of a std::runtime_error it throws, or "(no error)" when it
// returns normally; any other exception type passes on to the test.
template <class F>
std::string errorOf(F&& f) {
  try {
    f();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(no error)";
}
}  // namespace

TEST(Grid, TwoByThreeExample) {
  const Grid grid = gridWith(2, 3, {{0, 0}, {1, 2}});
  // Rows run from the top, highest y first: the first row "FT" is y 2, whose true cell is (1, 2),
  // and the last row "TF" is y 0, holding (0, 0).
  EXPECT_EQ(grid.toString(), "FT\nFF\nTF");
  // Cell (0, 0) has index 0, which is bit 29; cell (1, 2) has index 1 * 3 + 2 = 5, which is bit
  // 24.
  EXPECT_EQ(grid.packBits(), (PackedBits{2, 3, (1LL << 29) + (1LL << 24)}));
  // The hash sums 2 to the power of each true cell's index, 2^0 + 2^5 = 33, and std::hash is
  // expected to give the same number.
  EXPECT_EQ(grid.hash(), 33u);
  EXPECT_EQ(std::hash<Grid>{}(grid), 33u);
  EXPECT_EQ(grid.asList(), (std::vector<Cell>{{0, 0}, {1, 2}}));
  // Cells are listed column by column: x first, then y upwards.
  EXPECT_EQ(grid.asList(false), (std::vector<Cell>{{0, 1}, {0, 2}, {1, 0}, {1, 1}}));
  EXPECT_EQ(grid.count(), 2);
  EXPECT_EQ(grid.count(false), 4);
}

TEST(Grid, PackingExamplesAndRoundTrip) {
  struct Case {
    const char* name;
    Grid grid;
    PackedBits packed;
  };
  Grid allTrue(5, 6, true);
  const std::vector<Case> cases = {
      {"5x6, only (0, 0)", gridWith(5, 6, {{0, 0}}), {5, 6, 1LL << 29, 0}},
      {"5x6, all true", allTrue, {5, 6, (1LL << 30) - 1, 0}},
      {"4x10, only (3, 9)", gridWith(4, 10, {{3, 9}}), {4, 10, 0, 1LL << 20}},
      {"2x3 example", gridWith(2, 3, {{0, 0}, {1, 2}}), {2, 3, (1LL << 29) + (1LL << 24)}},
      {"empty board", Grid(0, 0), {0, 0, 0}},
  };
  // In the 4x10 case cell (3, 9) has index 3 * 10 + 9 = 39, past the first 30 cells, so it lands
  // in the second number at bit 29 - 9 = 20.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.grid.packBits(), c.packed);
    // Rebuilding has to restore the dimensions as well, since an empty or all-false grid carries
    // no cell bits.
    const Grid rebuilt = mdplab::board::reconstituteGrid(c.packed);
    EXPECT_EQ(rebuilt, c.grid);
    EXPECT_EQ(rebuilt.width, c.grid.width);
    EXPECT_EQ(rebuilt.height, c.grid.height);
    EXPECT_EQ(rebuilt.hash(), c.grid.hash());
  }
}

TEST(Grid, ReconstituteGivesAGridBackUnchanged) {
  const Grid grid = gridWith(2, 2, {{1, 1}});
  // Given a Grid already, reconstituteGrid returns a reference to that same object, not a copy.
  EXPECT_EQ(&mdplab::board::reconstituteGrid(grid), &grid);
}

TEST(Grid, EmptyPackedSequenceLeavesTheInitialValue) {
  EXPECT_EQ(Grid(2, 2, true, PackedBits{}), Grid(2, 2, true));
  EXPECT_EQ(Grid(2, 2, false, PackedBits{}).count(), 0);
}

TEST(Grid, UnpackingStopsWhenEveryCellIsFilled) {
  // One cell wants the top bit; the surplus numbers are ignored.
  const Grid grid(1, 1, false, PackedBits{1LL << 29, 123, 456});
  EXPECT_TRUE(grid[0][0]);
}

TEST(Grid, UnpackIntReadsMostSignificantFirst) {
  std::vector<bool> expected(30, false);
  EXPECT_EQ(Grid::_unpackInt(0, 30), expected);
  expected[0] = true;
  expected[5] = true;
  EXPECT_EQ(Grid::_unpackInt((1LL << 29) + (1LL << 24), 30), expected);
  // A surplus over 2^30 only makes more leading cells true.
  EXPECT_EQ(Grid::_unpackInt(1LL << 30, 30), std::vector<bool>(30, true));
  // With only 3 cells, 2^31 is far above 2^3, and all three cells come out true.
  EXPECT_EQ(Grid::_unpackInt(1LL << 31, 3), std::vector<bool>(3, true));
}

TEST(Grid, ErrorTexts) {
  EXPECT_EQ(errorOf([] { Grid(2, 3, 1); }), "Grids can only contain booleans");
  EXPECT_EQ(errorOf([] { Grid(2, 3, std::string("T")); }), "Grids can only contain booleans");
  EXPECT_EQ(errorOf([] { Grid::_unpackInt(-1, 30); }), "must be a positive integer");
  EXPECT_EQ(errorOf([] { mdplab::board::reconstituteGrid(PackedBits{3}); }), "a packed grid starts with its width and height");
  // The message repeats the rejected dimensions, width first and height second.
  EXPECT_EQ(errorOf([] { Grid(-1, 2); }), "a grid's width and height must not be negative, not -1 by 2");
}

TEST(Grid, ShallowCopySharesCellsAndColumnsCopyDoesNot) {
  Grid original(2, 2);
  Grid shallow = original.shallowCopy();
  Grid copied = original.copy();
  Grid deep = original.deepCopy();
  // Copy construction gives independent cells, just as copy() and deepCopy() do.
  Grid constructed = original;

  shallow[0][0] = true;
  EXPECT_TRUE(original[0][0]);
  original[1] = {true, true};  // a whole column replaced through the first grid
  // Replacing a whole column, not only writing one cell, shows through the shallow copy.
  EXPECT_EQ(shallow[1], (std::vector<bool>{true, true}));
  EXPECT_TRUE(shallow.sharesCellsWith(original));

  for (const Grid* independent : {&copied, &deep, &constructed}) {
    EXPECT_EQ(independent->count(), 0);
    EXPECT_FALSE(independent->sharesCellsWith(original));
  }
}

TEST(Grid, ShallowCopyOutlivesTheOriginal) {
  Grid shallow(1, 1);
  {
    Grid original(3, 3);
    original[2][2] = true;
    shallow = original.shallowCopy();
  }
  // The shared cells stay alive after original is destroyed, because the shallow copy still holds
  // them.
  EXPECT_TRUE(shallow[2][2]);
}

TEST(Grid, EqualityComparesCellsAndEqualGridsHashEqual) {
  const Grid a = gridWith(3, 2, {{2, 1}, {0, 1}});
  const Grid b = gridWith(3, 2, {{0, 1}, {2, 1}});
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a, gridWith(3, 2, {{0, 1}}));
  // The same number of true cells with other dimensions still makes the grids unequal.
  EXPECT_NE(a, gridWith(2, 3, {{0, 1}, {1, 2}}));
}

TEST(Grid, HashOfALargeBoardStaysConsistent) {
  // 40 x 40 cells: the sum of powers of two is far beyond a machine word.
  Grid a(40, 40);
  a[39][39] = true;
  a[0][0] = true;
  Grid b = a.copy();
  EXPECT_EQ(a.hash(), b.hash());
  b[39][39] = false;
  // Cell (39, 39) has index 39 * 40 + 39 = 1599, and dropping its power of two must still change
  // the hash.
  EXPECT_NE(a.hash(), b.hash());
}
