/*
 * Checks how gridworld boards are rendered as text. Value tables, Q-value tables and bare layout
 * tables are printed into string streams through the small wrappers below. The results are
 * compared byte for byte, or cut apart by grid row and column. The helpers rely on one table
 * shape: a separator, a header of column numbers, a separator, then each grid row as a fixed
 * number of physical lines closed by a separator, with the top grid row printed first. Further
 * tests pin the text helpers border, wrap_always and indent, and the calls the display object
 * makes into an agent, along with its optional message line.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mdplab/gridworld/display.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/textTilescapeDisplay.hpp"

using namespace mdplab::gridworld;

namespace {

// Splits on newlines with getline, so a text ending in "\n\n" yields a last empty string, which
// the table tests check for; a single trailing newline adds no extra entry.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of one grid row of a printed table (row 0 is the top grid row),
// given the number of physical lines per row.
std::vector<std::string> gridRow(const std::string& table, int row, int linesPerRow) {
  const auto lines = linesOf(table);
  const auto first = lines.begin() + 3 + row * (linesPerRow + 1);
  return {first, first + linesPerRow};
}

// BookGrid with the values and policy of the worked example.
struct BookExample {
  TilescapePtr mdp = getBookGrid();
  Values values;
  Policy policy;
  BookExample() {
    // Only three values are set, and every other state prints 0.00 in the expected table, so a
    // missing entry reads as zero.
    values[State::cell(2, 2)] = 0.72;
    values[State::cell(3, 2)] = 1;
    values[State::cell(3, 1)] = -1;
    // Every non-terminal state gets north first, so each state not overridden below carries a
    // north entry, the wall (1, 1) among them; the table decides per cell whether an arrow is
    // drawn.
    for (const State& s : mdp->getStates()) {
      if (s.isTerminal()) continue;
      policy[s] = "north";
    }
    policy[State::cell(2, 2)] = "east";
    policy[State::cell(0, 1)] = "west";
    policy[State::cell(3, 0)] = "west";
    policy[State::cell(1, 0)] = "south";
  }
};

// The lines of the cell in grid column x of grid row `row`, cut out at the
// column bounds that the header line shows.
std::vector<std::string> column(const std::string& table, int row, int x, int linesPerRow) {
  const std::string header = linesOf(table).at(1);
  // The header starts "| |", so index 2 holds the bar that closes the row-label column, and each
  // of the x + 1 searches steps past one more bar; for x = 0 the first search finds index 2 and
  // the cell starts at 3.
  std::size_t start = 2;
  for (int i = 0; i <= x; ++i) start = header.find('|', start) + 1;
  // The cell ends just before the next bar, so the cut excludes both bars and its length is
  // exactly the column's width, e.g. 11 in the book grid's value table.
  const std::size_t end = header.find('|', start);
  std::vector<std::string> cell;
  for (const auto& line : gridRow(table, row, linesPerRow)) cell.push_back(line.substr(start, end - start));
  return cell;
}

// Defaults to an empty policy and no current state, so a test can ask for a plain table.
std::string valuesTable(const Tilescape& mdp, const Values& values, const Policy& policy = {},
                        std::optional<State> current = std::nullopt) {
  std::ostringstream out;
  prettyPrintValues(mdp, values, policy, current, out);
  return out.str();
}

std::string qTable(const Tilescape& mdp, const QValues& q, std::optional<State> current = std::nullopt) {
  std::ostringstream out;
  prettyPrintQValues(mdp, q, current, out);
  return out.str();
}

std::string nullTable(const Tilescape& mdp, std::optional<State> current = std::nullopt) {
  std::ostringstream out;
  prettyPrintNullValues(mdp, current, out);
  return out.str();
}

// Only five entries are set; every other state-action pair prints 0.00, which is why the all-zero
// cells of the Q table mark all four moves as tied best.
QValues bookQValues() {
  QValues q;
  q[{State::cell(3, 2), "exit"}] = 1;
  q[{State::cell(3, 1), "exit"}] = -1;
  q[{State::cell(2, 2), "east"}] = 0.5;
  q[{State::cell(2, 2), "north"}] = 0.1;
  q[{State::cell(0, 0), "north"}] = -0.25;
  return q;
}

// A one-row board: the cell under test at (0, 0), the start at (1, 0).
std::shared_ptr<Tilescape> singleCell(Cell cell) {
  // Both cells form a single row of the board, so y = 0 is the only row and the printed table has
  // a single grid row.
  return std::make_shared<Tilescape>(std::vector<std::vector<Cell>>{{cell, "S"}});
}

}  // namespace

TEST(TextTables, ValueTableOfTheBookExampleByteForByte) {
  BookExample example;
  const std::string expected =
      "---------------------------------------------------\n"
      "| |     0     |     1     |     2     |     3     |\n"
      "---------------------------------------------------\n"
      "| |     ^     |     ^     |           |   ------  |\n"
      "| |           |           |           |  |      | |\n"
      "|2|    0.00   |    0.00   |    0.72 > |  | 1.00 | |\n"
      "| |           |           |           |  |      | |\n"
      "| |           |           |           |   ------  |\n"
      "---------------------------------------------------\n"
      "| |           |           |     ^     |  -------  |\n"
      "| |           |   #####   |           | |       | |\n"
      "|1|  < 0.00   |   #####   |    0.00   | | -1.00 | |\n"
      "| |           |   #####   |           | |       | |\n"
      "| |           |           |           |  -------  |\n"
      "---------------------------------------------------\n"
      "| |     ^     |           |     ^     |           |\n"
      "| |     *     |           |           |           |\n"
      "|0|  S: 0.00  |    0.00   |    0.00   |  < 0.00   |\n"
      "| |           |           |           |           |\n"
      "| |           |     v     |           |           |\n"
      "---------------------------------------------------\n"
      "\n";
  // The current state (0, 0) is the start, so its cell shows the star on its second line and "S: "
  // before its value. North arrows sit on the first line, west and east beside the value and south
  // on the last; the exit cells and the wall draw none.
  EXPECT_EQ(valuesTable(*example.mdp, example.values, example.policy, State::cell(0, 0)), expected);
}

TEST(TextTables, QValueTableRowsOfTheBookExampleByteForByte) {
  auto mdp = getBookGrid();
  const std::string table = qTable(*mdp, bookQValues(), State::cell(0, 0));
  const auto lines = linesOf(table);
  const std::vector<std::string> topRow{
      "-------------------------------------------------------------------",
      "| |     /0.00\\    |     /0.00\\    |      0.10     |               |",
      "| |               |               |               |               |",
      "| |               |               |               |    [ 1.00 ]   |",
      "|2|<0.00     0.00>|<0.00     0.00>| 0.00     0.50>|               |",
      "| |               |               |               |               |",
      "| |               |               |               |               |",
      "| |     \\0.00/    |     \\0.00/    |      0.00     |               |",
      "-------------------------------------------------------------------",
  };
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 11), topRow);
  EXPECT_EQ(gridRow(table, 2, 7)[3], "|0|<0.00 S:* 0.00>|<0.00     0.00>|<0.00     0.00>|<0.00     0.00>|");
  // At (0, 0) north holds -0.25, below the tied zeros of the other moves, so its text is printed
  // without the slashes.
  EXPECT_EQ(gridRow(table, 2, 7)[0], "| |     -0.25     |     /0.00\\    |     /0.00\\    |     /0.00\\    |");
  EXPECT_EQ(lines.back(), "");
  // Each line but the final empty one is 67 characters wide: the 3-character label column plus
  // four columns of 15, each with its closing bar.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 67u) << lines[i];
  // The wall (1, 1): three rows of hashes, no numbers, no marker.
  const std::vector<std::string> wall{"               ", "               ", "     #####     ", "     #####     ",
                                      "     #####     ", "               ", "               "};
  EXPECT_EQ(column(table, 1, 1, 7), wall);
}

TEST(TextTables, EveryTableEndsWithItsSeparatorAndOneEmptyLine) {
  BookExample example;
  for (const std::string& table :
       {valuesTable(*example.mdp, example.values), qTable(*example.mdp, {}), nullTable(*example.mdp)}) {
    ASSERT_GE(table.size(), 3u);
    // The last three characters are the end of the bottom separator, its newline, and the newline
    // of the empty line after it.
    EXPECT_EQ(table.substr(table.size() - 3), "-\n\n");
  }
}

// Which arrow, box or mark a value cell shows for each policy entry.
TEST(TextTables, ValueCellRules) {
  struct Case {
    const char* name;
    Cell cell;
    std::optional<Action> policy;
    double value;
    std::vector<std::string> lines;  // the five lines of cell (0, 0), column width 11 unless wider
  };
  // Values print with two decimals and keep their sign after rounding, so -0.001 shows as -0.00
  // and still fits in 11; an exit's box replaces any arrow, whatever the policy says.
  const std::vector<Case> cases{
      {"exit boxed whatever the policy", 10, "north", 10, {"  -------  ", " |       | ", " | 10.00 | ", " |       | ", "  -------  "}},
      // A column of boxes only is no wider than its box.
      {"exit boxed without policy", -1, std::nullopt, 0, {"  ------  ", " |      | ", " | 0.00 | ", " |      | ", "  ------  "}},
      {"random draws no arrow", " ", "random", 0.5, {"           ", "           ", "    0.50   ", "           ", "           "}},
      {"no policy no arrow", " ", std::nullopt, 0, {"           ", "           ", "    0.00   ", "           ", "           "}},
      {"east", " ", "east", 0.25, {"           ", "           ", "    0.25 > ", "           ", "           "}},
      {"west", " ", "west", 0.25, {"           ", "           ", "  < 0.25   ", "           ", "           "}},
      {"north", " ", "north", 1, {"     ^     ", "           ", "    1.00   ", "           ", "           "}},
      {"south", " ", "south", 1, {"           ", "           ", "    1.00   ", "           ", "     v     "}},
      {"negative zero", " ", std::nullopt, -0.001, {"           ", "           ", "   -0.00   ", "           ", "           "}},
      {"wall hides its value", "#", std::nullopt, 5, {"           ", "   #####   ", "   #####   ", "   #####   ", "           "}},
  };
  // Each case builds a fresh one-row board, so the column holds only the cell under test and takes
  // its width from that cell alone; the start at (1, 0) has a column of its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mdp = singleCell(c.cell);
    Values values;
    values[State::cell(0, 0)] = c.value;
    Policy policy;
    // Having no entry at all is kept apart from having an entry of "random"; both must leave the
    // cell without an arrow.
    if (c.policy) policy[State::cell(0, 0)] = *c.policy;
    EXPECT_EQ(column(valuesTable(*mdp, values, policy), 0, 0, 5), c.lines);
  }
}

TEST(TextTables, WideTextsWidenTheirWholeColumn) {
  struct Case {
    const char* name;
    Cell cell;
    std::optional<Action> policy;
    double value;
    std::size_t width;
    std::string line3;
  };
  const std::vector<Case> cases{
      {"east arrow on an 8-character value", " ", "east", -1000, 12, "  -1000.00 >"},
      {"west arrow on an 8-character value", " ", "west", 12345.5, 12, "< 12345.50  "},
      {"exit box around 6 characters", -10, std::nullopt, -10, 12, " | -10.00 | "},
      {"start line with an arrow and a 5-character value", "S", "east", 10, 12, "  S: 10.00 >"},
      {"start line of a 5-character value, no arrow", "S", std::nullopt, 10, 11, "  S: 10.00 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cell under test above an ordinary cell of the same column.
    auto mdp = std::make_shared<Tilescape>(std::vector<std::vector<Cell>>{{c.cell}, {c.cell.isStart() ? " " : "S"}});
    Values values;
    // The cell under test is (0, 1), the top one, because row 0 of the input is the top row.
    values[State::cell(0, 1)] = c.value;
    Policy policy;
    if (c.policy) policy[State::cell(0, 1)] = *c.policy;
    const std::string table = valuesTable(*mdp, values, policy);
    const auto top = column(table, 0, 0, 5);
    // The first line of the cut spans the whole column, so its length is the column width. It is
    // 12 once "-1000.00 >" with its margins no longer fits in 11, but stays 11 for "S: 10.00"
    // without an arrow.
    EXPECT_EQ(top[0].size(), c.width);
    EXPECT_EQ(top[2], c.line3);
    // The ordinary cell below is centred in the wider column.
    const auto below = column(table, 1, 0, 5);
    const std::string plain = c.cell.isStart() ? "0.00" : "S: 0.00";
    // Centring puts half the spare blanks on the left, and gives the odd blank to the left only
    // when both the spare count and the width are odd. "S: 0.00" in 12 leaves 5 spare: 2 left, 3
    // right. "0.00" in 11 leaves 7: 4 left, 3 right.
    const std::size_t left = (c.width - plain.size()) / 2 + ((c.width - plain.size()) & c.width & 1);
    EXPECT_EQ(below[2], std::string(left, ' ') + plain + std::string(c.width - plain.size() - left, ' '));
  }
}

TEST(TextTables, QValueCellRules) {
  const State here = State::cell(0, 1);  // the cell under test, above the start (0, 0)
  struct Case {
    const char* name;
    Cell cell;
    std::vector<std::pair<Action, double>> q;
    std::optional<State> current;
    std::vector<std::string> lines;  // the seven lines of the cell
  };
  // Only the best action's text carries its mark, and missing entries count as 0.00 in that
  // comparison; so in the second case south at 2.00 alone is marked. A five-character text such as
  // -1.00 or -0.00 widens the column from 15 to 17, and shorter texts are padded.
  const std::vector<Case> cases{
      {"all ties mark all four", " ", {}, std::nullopt,
       {"     /0.00\\    ", "               ", "               ", "<0.00     0.00>", "               ",
        "               ", "     \\0.00/    "}},
      {"one best action marks only it; the shorter east text is filled", " ", {{"south", 2}, {"west", -1}},
       std::nullopt,
       {"       0.00      ", "                 ", "                 ", " -1.00      0.00 ", "                 ",
        "                 ", "      \\2.00/     "}},
      {"negative zero widens the column to 17", " ", {{"west", -0.0001}}, std::nullopt,
       {"      /0.00\\     ", "                 ", "                 ", " -0.00      0.00>", "                 ",
        "                 ", "      \\0.00/     "}},
      {"current state marked", " ", {{"east", 1}}, here,
       {"      0.00     ", "               ", "               ", " 0.00  *  1.00>", "               ",
        "               ", "      0.00     "}},
      {"exit bracketed when best", 5, {{"exit", 3}}, here,
       {"               ", "               ", "    [ 3.00 ]   ", "       *       ", "               ",
        "               ", "               "}},
      {"exit bracketed even when negative", -5, {{"exit", -3}}, std::nullopt,
       {"               ", "               ", "   [ -3.00 ]   ", "               ", "               ",
        "               ", "               "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The start below the cell under test lets the Q table be printed at all, since it needs a
    // start; (0, 1) is then the top grid row, row 0 of the cut.
    auto mdp = std::make_shared<Tilescape>(std::vector<std::vector<Cell>>{{c.cell}, {"S"}});
    QValues q;
    for (const auto& [action, value] : c.q) q[{here, action}] = value;
    EXPECT_EQ(column(qTable(*mdp, q, c.current), 0, 0, 7), c.lines);
  }
}

TEST(TextTables, QValueStartCellShowsItsMarkWithOrWithoutTheEpisode) {
  auto mdp = getBookGrid();
  // Columns 0 and 2 of the bottom grid row are the start (0, 0) and (2, 0). The start shows S, the
  // current state shows the star, and the start as the current state shows both as S:*.
  EXPECT_EQ(column(qTable(*mdp, {}, State::cell(2, 0)), 2, 0, 7)[3], "<0.00  S  0.00>");
  EXPECT_EQ(column(qTable(*mdp, {}, State::cell(2, 0)), 2, 2, 7)[3], "<0.00  *  0.00>");
  EXPECT_EQ(column(qTable(*mdp, {}, State::cell(0, 0)), 2, 0, 7)[3], "<0.00 S:* 0.00>");
}

TEST(TextTables, QValueTableNeedsAStartAndPrintsNothingWithout) {
  auto mdp = std::make_shared<Tilescape>(std::vector<std::vector<Cell>>{{" ", 1}});
  std::ostringstream out;
  // The inner catch checks the message and rethrows, so that EXPECT_THROW still sees the exception
  // type.
  EXPECT_THROW(
      {
        try {
          prettyPrintQValues(*mdp, {}, std::nullopt, out);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Grid has no start state");
          throw;
        }
      },
      std::runtime_error);
  // The failing check comes before anything is written, so the stream stays empty.
  EXPECT_EQ(out.str(), "");
}

TEST(TextTables, NullTableColumnsAndMarks) {
  auto mdp = getBookGrid();
  const std::string table = nullTable(*mdp, State::cell(2, 0));
  const std::string header = linesOf(table).at(1);
  // Start column 11, wall column 11, empty cells only 8, exits (-1.00 boxed) 11.
  EXPECT_EQ(header, "| |     0     |     1     |   2    |     3     |");
  EXPECT_EQ(column(table, 0, 3, 5),
            (std::vector<std::string>{"   ------  ", "  |      | ", "  | 1.00 | ", "  |      | ", "   ------  "}));
  // The current state (2, 0) is an empty cell, so the null table draws a small box there with the
  // star on its first inner line.
  EXPECT_EQ(column(table, 2, 2, 5),
            (std::vector<std::string>{"  ----  ", " | *  | ", " |    | ", " |    | ", "  ----  "}));
  // The start, when it is not the current state, shows only S on its middle line.
  EXPECT_EQ(column(table, 2, 0, 5),
            (std::vector<std::string>{"           ", "           ", "     S     ", "           ", "           "}));
  EXPECT_EQ(column(table, 1, 1, 5),
            (std::vector<std::string>{"           ", "   #####   ", "   #####   ", "   #####   ", "           "}));
  // The start cell marked: its empty second line becomes a star.
  EXPECT_EQ(column(nullTable(*mdp, State::cell(0, 0)), 2, 0, 5)[1], "     *     ");
  // A fractional-looking exit of 10 shows 10.00.
  EXPECT_EQ(column(nullTable(*getBridgeGrid()), 1, 6, 5)[2], " | 10.00 | ");
}

TEST(TextTables, CurrentStateMarkerKeepsTheBarLineLength) {
  // An exit box's bar line of length l gets floor((l-1)/2)-1 blanks, the star, floor(l/2)-1 blanks.
  const std::vector<std::pair<double, std::string>> cases{
      {1, "|  *   |"}, {-1, "|   *   |"}, {100, "|   *    |"}, {-100, "|    *    |"}};
  for (const auto& [value, marked] : cases) {
    SCOPED_TRACE(value);
    // The exit's reward is 1, but the box prints the value set below, so only that value sets the
    // box width.
    auto mdp = std::make_shared<Tilescape>(std::vector<std::vector<Cell>>{{1, "S"}});
    Values values;
    values[State::cell(0, 0)] = value;
    std::string line = column(valuesTable(*mdp, values, {}, State::cell(0, 0)), 0, 0, 5)[1];
    line = line.substr(line.find('|'), line.rfind('|') - line.find('|') + 1);
    EXPECT_EQ(line, marked);
  }
}

TEST(TextFormatting, Border) {
  // The dash lines are two longer than the text, the bar lines are blank inside, and the text line
  // adds a blank outside each bar; an empty text still gives a box of width 2.
  EXPECT_EQ(border("ab"), "----\n|    |\n | ab | \n|    |\n----");
  EXPECT_EQ(border(""), "--\n|  |\n |  | \n|  |\n--");
}

TEST(TextFormatting, WrapAlways) {
  // Texts are cut into pieces of exactly the width, with the last piece taking the rest. A width
  // below 1 throws invalid_argument, and an empty text gives an empty result.
  EXPECT_EQ(wrap_always("abcdefg", 3), "abc\ndef\ng");
  EXPECT_EQ(wrap_always("abcdef", 3), "abc\ndef");
  EXPECT_EQ(wrap_always("", 4), "");
  EXPECT_THROW(wrap_always("abc", 0), std::invalid_argument);
  EXPECT_THROW(wrap_always("abc", -2), std::invalid_argument);
}

TEST(TextFormatting, IndentJustifiesAndSeparates) {
  const std::vector<std::vector<std::string>> rows{{"a", "bb"}, {"ccc", "d\ne"}};
  // Each column takes the width of its widest physical line. A cell holding a newline spreads over
  // several lines, the row's other cells are padded with blanks, and columns are joined by the
  // delimiter with none after the last.
  EXPECT_EQ(indent(rows), "a   | bb\nccc | d \n    | e \n");
  // A true second argument puts a rule of the given character, as long as a full line, after the
  // first row. Justification names ignore case, as "RIGHT" and "Center" show, and an unknown name
  // such as "middle" throws.
  EXPECT_EQ(indent(rows, true, "=", " | ", "RIGHT"), "  a | bb\n========\nccc |  d\n    |  e\n");
  // Separating rows draws the rule before, between and after the rows, and each line is wrapped in
  // the prefix and postfix, which count toward the rule's width of 8.
  EXPECT_EQ(indent(rows, false, "-", ",", "Center", true, "[", "]"),
            "--------\n[ a ,bb]\n--------\n[ccc,d ]\n[   ,e ]\n--------\n");
  EXPECT_THROW(indent(rows, false, "-", " | ", "middle"), std::invalid_argument);
  // Centring a one-character text: 3 before and 4 after in a column of 8, 5 and 5 in 11.
  EXPECT_EQ(indent({{"x"}, {"12345678"}}, false, "-", "|", "center"), "   x    \n12345678\n");
  EXPECT_EQ(indent({{"abcd"}, {"12345678901"}}, false, "-", "|", "center"), "    abcd   \n12345678901\n");
}

TEST(TextFormatting, IndentPassesCellsThroughTheWrapFunction) {
  const WrapFunction wrap = [](const std::string& text) { return wrap_always(text, 2); };
  // The wrap function is applied to every cell before the widths are measured, so "abcde" becomes
  // three lines of at most 2 and the row grows to three lines, with "x" padded on the lines it
  // lacks.
  EXPECT_EQ(indent({{"abcde", "x"}}, false, "-", "|", "left", false, "", "", wrap), "ab|x\ncd| \ne | \n");
}

namespace {
// Records the order of the agent's answers.
class RecordingAgent final : public ValueAgent {
 public:
  // Each call appends one entry, so the tests can compare the exact order and count of queries.
  std::vector<std::string> calls;
  double getValue(const State& s) override {
    calls.push_back("value " + s.toString());
    return 0.5;
  }
  MaybeAction getPolicy(const State& s) override {
    calls.push_back("policy " + s.toString());
    // Returning "random" makes every value cell draw no arrow, so the printed table equals one
    // built with an empty policy.
    return "random";
  }
  double getQValue(const State& s, const Action& a) override {
    calls.push_back("q " + s.toString() + " " + a);
    return 0.0;
  }
};
}  // namespace

TEST(TextDisplay, MessageLineOnlyWhenGiven) {
  auto mdp = getBookGrid();
  std::ostringstream plain, withMessage, empty, nullTableOut;
  RecordingAgent agent;
  TextTilescapeDisplay(mdp, plain).displayValues(agent);
  TextTilescapeDisplay(mdp, withMessage).displayValues(agent, std::nullopt, "CURRENT VALUES");
  // An empty message still prints its newline, while std::nullopt prints nothing before the table.
  TextTilescapeDisplay(mdp, empty).displayValues(agent, std::nullopt, "");
  EXPECT_EQ(plain.str().substr(0, 3), "---");
  EXPECT_EQ(withMessage.str(), "CURRENT VALUES\n" + plain.str());
  EXPECT_EQ(empty.str(), "\n" + plain.str());
  TextTilescapeDisplay(mdp, nullTableOut).displayNullValues(State::cell(0, 0), "LAYOUT");
  EXPECT_EQ(nullTableOut.str(), "LAYOUT\n" + nullTable(*mdp, State::cell(0, 0)));
}

TEST(TextDisplay, AsksValueThenPolicyForEveryStateInOrder) {
  auto mdp = getBookGrid();
  std::ostringstream out;
  RecordingAgent agent;
  TextTilescapeDisplay display(mdp, out);
  display.displayValues(agent, State::cell(1, 0));
  std::vector<std::string> expected;
  for (const State& s : mdp->getStates()) {
    expected.push_back("value " + s.toString());
    expected.push_back("policy " + s.toString());
  }
  // The display asks for the value and then the policy of one state before moving to the next,
  // once each, in the MDP's state order, the terminal state included.
  EXPECT_EQ(agent.calls, expected);
  // The random agent's policy draws no arrow; every open cell shows 0.50.
  Values values;
  for (const State& s : mdp->getStates()) values[s] = 0.5;
  // Every state gets the agent's 0.5, so the expected table holds the same values the display
  // received.
  EXPECT_EQ(out.str(), valuesTable(*mdp, values, {}, State::cell(1, 0)));
}

TEST(TextDisplay, QValuesAskEveryOfferedActionOfEveryState) {
  auto mdp = getBookGrid();
  std::ostringstream out;
  RecordingAgent agent;
  TextTilescapeDisplay(mdp, out).displayQValues(agent, std::nullopt, "Q");
  std::vector<std::string> expected;
  for (const State& s : mdp->getStates())
    for (const Action& a : mdp->getPossibleActions(s)) expected.push_back("q " + s.toString() + " " + a);
  // Only the actions the MDP offers are asked for, in its order: four moves for open cells and
  // wall positions, exit for exits, none for the terminal state.
  EXPECT_EQ(agent.calls, expected);
  // The agent answers 0.0 for every pair, which prints like an empty table, where every missing
  // entry reads as zero.
  EXPECT_EQ(out.str(), "Q\n" + qTable(*mdp, {}));
}

TEST(TextDisplay, StartAndPauseDoNothing) {
  std::ostringstream out;
  TextTilescapeDisplay display(getBookGrid(), out);
  display.start();
  display.pause();
  EXPECT_EQ(out.str(), "");
}
