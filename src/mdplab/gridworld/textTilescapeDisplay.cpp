/*
 * Renders a Tilescape as text tables. Each of the three views builds a short list of lines for
 * every cell: a value with a policy arrow, the bare layout, or a compass of Q-values. printGrid
 * joins each cell's lines into one multi-line string, stacks the rows with the highest y on top
 * under a header of column numbers, and hands them to indent. indent splits every cell back into
 * lines, pads each column to its widest line with justified, and draws rules from one shared
 * separator. The display class only gathers the agent's values and policies and forwards them with
 * its stream.
 */
#include "mdplab/gridworld/textTilescapeDisplay.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <stdexcept>

#include "mdplab/core/gridActions.hpp"
#include "mdplab/core/numbers.hpp"

namespace mdplab::gridworld {


namespace {

using core::kEast;
using core::kExit;
using core::kNorth;
using core::kSouth;
using core::kWest;
using Lines = std::vector<std::string>;

// Every cell but boxes and Q-table walls carries this line, so that a grid
// column is at least 11 characters wide.
const std::string kMinimumWidth(11, ' ');

// The inverse of split: lines are joined by line feeds with none after the last, so an empty list
// or a single empty line both give an empty string.
std::string join(const Lines& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// Splits at every line feed: "" gives one empty line, "a\n" gives "a" and "".
Lines split(std::string_view text) {
  Lines lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      return lines;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// A five-line box, split so it can stand in for a cell's list of lines.
Lines boxLines(std::string_view text) { return split(border(text)); }

const Cell& cellAt(const Tilescape& tilescape, int x, int y) {
  return tilescape.grid()[x][static_cast<std::size_t>(y)];
}

bool offers(const ActionList& actions, std::string_view action) {
  return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// Replaces line 2 of a cell by the current-state star.
void markCurrent(Lines& lines) {
  std::string& line = lines[1];
  // Plain value cells have an empty second line, which becomes a lone star.
  if (line.empty()) {
    line = "*";
    return;
  }
  // The rebuilt line keeps the old length for the boxes and walls shown here: a box line of 6
  // gives "|", 1 space, "*", 2 spaces, "|", and a wall line "#####" of 5 gives "| * |".
  const int l = static_cast<int>(line.size());
  line = "|" + std::string(static_cast<std::size_t>(std::max(0, (l - 1) / 2 - 1)), ' ') + "*" +
         std::string(static_cast<std::size_t>(std::max(0, l / 2 - 1)), ' ') + "|";
}

// Five lines like every value and layout cell, the last carrying the minimum width.
Lines wallLines() { return {"", "#####", "#####", "#####", kMinimumWidth}; }

// A policy action the state does not offer, or no policy at all, falls back to exit where exit is
// offered, so exit cells are boxed even without a policy. The start and wall looks then replace
// the lines in that order, so a wall wins over both. The star and the arrow are applied last, on
// top of whichever look won.
Lines valueCell(const Tilescape& tilescape, int x, int y, const Values& values, const Policy& policy,
                const std::optional<State>& currentState) {
  const State state = State::cell(x, y);
  const std::string text = core::twoDecimals(values.get(state));
  const ActionList& actions = tilescape.getPossibleActions(state);
  std::string action;
  if (auto it = policy.find(state); it != policy.end()) action = it->second;
  if (!offers(actions, action) && offers(actions, kExit)) action = kExit;

  Lines lines = action == kExit ? boxLines(text) : Lines{"", "", text, "", kMinimumWidth};
  const Cell& cell = cellAt(tilescape, x, y);
  if (cell.isStart()) lines = {"", "", "S: " + text, "", kMinimumWidth};
  if (cell.isWall()) lines = wallLines();
  if (currentState == state) markCurrent(lines);

  // East and west pad the value line on both sides so it stays centred; north and south fill the
  // empty first or last line.
  if (action == kEast) lines[2] = "  " + lines[2] + " >";
  else if (action == kWest) lines[2] = "< " + lines[2] + "  ";
  else if (action == kNorth) lines[0] = "     ^     ";
  else if (action == kSouth) lines[4] = "     v     ";
  return lines;
}

// Start shows S, walls are filled with #, and exits box their reward to two decimals; any other
// cell is a box around two spaces.
Lines nullCell(const Tilescape& tilescape, int x, int y, const std::optional<State>& currentState) {
  const Cell& cell = cellAt(tilescape, x, y);
  Lines lines;
  if (cell.isStart()) lines = {"", "", "S", "", kMinimumWidth};
  else if (cell.isWall()) lines = wallLines();
  else if (cell.isExit()) lines = boxLines(core::twoDecimals(static_cast<double>(cell.reward())));
  else lines = boxLines("  ");
  if (currentState == State::cell(x, y)) markCurrent(lines);
  return lines;
}

Lines qValueCell(const Tilescape& tilescape, int x, int y, const QValues& qValues,
                 const std::optional<State>& currentState) {
  if (cellAt(tilescape, x, y).isWall()) return {"", "", "#####", "#####", "#####", ""};
  const State state = State::cell(x, y);
  const ActionList& actions = tilescape.getPossibleActions(state);

  // Without actions the cell counts as one undirected action worth 0.
  double best = 0.0;
  // The first action seeds best, so all-negative Q-values still find their maximum; with no
  // actions best stays 0.
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const double q = qValues.get({state, actions[i]});
    if (i == 0 || q > best) best = q;
  }
  auto text = [&](std::string_view action) {
    return offers(actions, action) ? core::twoDecimals(qValues.get({state, Action(action)})) : std::string(" ");
  };
  // Every offered action tied with best is marked, so ties show several marks; a cell without
  // actions marks none.
  auto isBest = [&](std::string_view action) {
    return offers(actions, action) && qValues.get({state, Action(action)}) == best;
  };

  std::string north = text(kNorth), south = text(kSouth), east = text(kEast), west = text(kWest), exit = text(kExit);
  // East is padded on the left and west on the right to the same width, so the middle sits between
  // two columns of equal size.
  if (east.size() < west.size()) east.insert(0, west.size() - east.size(), ' ');
  if (west.size() < east.size()) west.append(east.size() - west.size(), ' ');

  if (isBest(kNorth)) north = "/" + north + "\\";
  if (isBest(kSouth)) south = "\\" + south + "/";
  east += isBest(kEast) ? ">" : " ";
  west.insert(0, isBest(kWest) ? "<" : " ");
  if (isBest(kExit)) exit = "[ " + exit + " ]";

  const bool current = currentState == state;
  const bool start = tilescape.getStartState() == state;
  // Five characters in every case, so the middle column lines up across cells.
  const std::string middle = current && start ? " S:* " : current ? "  *  " : start ? "  S  " : "     ";
  return {north, "", exit, west + middle + east, kMinimumWidth, "", south};
}

// The frame the three tables share: cells bottom row first, row labels put
// on line labelLine of their row, rows reversed, a header of column numbers.
template <class MakeCell>
void printGrid(const Tilescape& tilescape, int labelLine, std::ostream& out, MakeCell makeCell) {
  const Grid& grid = tilescape.grid();
  std::vector<std::vector<std::string>> rows;
  rows.reserve(static_cast<std::size_t>(grid.height) + 1);
  for (int y = 0; y < grid.height; ++y) {
    // The labelLine line feeds before the row number put it on that line of the row: 2 for the
    // value line of a five-line cell, 3 for the Q-value cell's west-middle-east line.
    std::vector<std::string> row{std::string(static_cast<std::size_t>(labelLine), '\n') + std::to_string(y)};
    for (int x = 0; x < grid.width; ++x) row.push_back(join(makeCell(x, y)));
    rows.push_back(std::move(row));
  }
  // Rows are built from y = 0 upward, so reversing puts the highest y on top; the header is
  // inserted afterwards so it stays first.
  std::reverse(rows.begin(), rows.end());
  std::vector<std::string> header{" "};
  for (int x = 0; x < grid.width; ++x) header.push_back(std::to_string(x));
  rows.insert(rows.begin(), std::move(header));
  // Marks the header, rules every row and centres the cells, with "|" between columns and on both
  // edges.
  out << indent(rows, true, "-", "|", "center", true, "|", "|") << '\n';
}

// Text already as wide as width, or wider, comes back unchanged. Centring puts the odd extra space
// on the left only when both missing and width are odd: width 5 with "ab" gives 2 spaces left and
// 1 right, width 6 with "abc" gives 1 left and 2 right.
std::string justified(const std::string& text, std::size_t width, char how) {
  if (text.size() >= width) return text;
  const std::size_t missing = width - text.size();
  std::size_t left = 0;
  if (how == 'r') left = missing;
  else if (how == 'c') left = missing / 2 + (missing & width & 1);
  return std::string(left, ' ') + text + std::string(missing - left, ' ');
}

// Accepts the three names in any letter case and throws std::invalid_argument for anything else,
// before any row is laid out.
char justifyKind(std::string_view justify) {
  std::string lower(justify);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "left") return 'l';
  if (lower == "right") return 'r';
  if (lower == "center") return 'c';
  throw std::invalid_argument("justify must be left, right or center, not '" + std::string(justify) + "'");
}

}  // namespace

void prettyPrintValues(const Tilescape& tilescape, const Values& values, const Policy& policy,
                       std::optional<State> currentState, std::ostream& out) {
  printGrid(tilescape, 2, out, [&](int x, int y) { return valueCell(tilescape, x, y, values, policy, currentState); });
}

void prettyPrintNullValues(const Tilescape& tilescape, std::optional<State> currentState, std::ostream& out) {
  printGrid(tilescape, 2, out, [&](int x, int y) { return nullCell(tilescape, x, y, currentState); });
}

void prettyPrintQValues(const Tilescape& tilescape, const QValues& qValues, std::optional<State> currentState,
                        std::ostream& out) {
  tilescape.getStartState();  // a grid without a start fails before any output
  printGrid(tilescape, 3, out, [&](int x, int y) { return qValueCell(tilescape, x, y, qValues, currentState); });
}

// Five lines whose widths grow toward the middle. For a text of n characters, the rule is n + 2,
// the empty lines n + 4 and the text line n + 6, so "  " gives 4, 6, 8, 6 and 4.
std::string border(std::string_view text) {
  const std::size_t n = text.size();
  const std::string rule(n + 2, '-');
  const std::string empty = "|" + std::string(n + 2, ' ') + "|";
  return rule + "\n" + empty + "\n | " + std::string(text) + " | \n" + empty + "\n" + rule;
}

// Throws std::invalid_argument on no rows, on an unknown justify, or on a row whose cell count
// differs from the first row's.
std::string indent(const std::vector<std::vector<std::string>>& rows, bool hasHeader, std::string_view headerChar,
                   std::string_view delim, std::string_view justify, bool separateRows, std::string_view prefix,
                   std::string_view postfix, const WrapFunction& wrapfunc) {
  if (rows.empty()) throw std::invalid_argument("indent needs at least one row");
  const char how = justifyKind(justify);
  const std::size_t columns = rows.front().size();

  // Each row as its physical lines, each line one item per column.
  std::vector<std::vector<Lines>> physical;
  physical.reserve(rows.size());
  for (const auto& row : rows) {
    if (row.size() != columns) throw std::invalid_argument("indent needs the same number of cells in every row");
    std::vector<Lines> cells;
    std::size_t height = 0;
    for (const auto& cell : row) {
      // When wrapfunc is set, it runs on each cell before the cell is split into lines.
      cells.push_back(split(wrapfunc ? wrapfunc(cell) : cell));
      height = std::max(height, cells.back().size());
    }
    // A cell with fewer lines than the row's tallest is filled with empty strings, which justified
    // then pads to full width.
    std::vector<Lines> lines(height, Lines(columns));
    for (std::size_t c = 0; c < columns; ++c)
      for (std::size_t k = 0; k < cells[c].size(); ++k) lines[k][c] = std::move(cells[c][k]);
    physical.push_back(std::move(lines));
  }

  std::vector<std::size_t> widths(columns, 0);
  for (const auto& row : physical)
    for (const auto& line : row)
      for (std::size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], line[c].size());

  // The rule spans the prefix, every column width, the delimiters between columns and the postfix.
  // headerChar is appended that many times, so a longer headerChar makes a proportionally longer
  // rule.
  std::size_t separatorLength = prefix.size() + postfix.size();
  for (std::size_t w : widths) separatorLength += w;
  if (columns > 0) separatorLength += delim.size() * (columns - 1);
  std::string separator;
  for (std::size_t i = 0; i < separatorLength; ++i) separator += headerChar;
  separator += '\n';

  std::string out;
  if (separateRows) out += separator;
  for (std::size_t r = 0; r < physical.size(); ++r) {
    for (const auto& line : physical[r]) {
      out += prefix;
      for (std::size_t c = 0; c < columns; ++c) {
        if (c > 0) out += delim;
        out += justified(line[c], widths[c], how);
      }
      out += postfix;
      out += '\n';
    }
    // With separateRows, a rule opens the table and follows every row; otherwise only the header
    // row gets one, and only when hasHeader is set.
    if (separateRows || (r == 0 && hasHeader)) out += separator;
  }
  return out;
}

// A width of 0 or less throws before anything is cut, and an empty text gives an empty string;
// "abcde" with width 2 gives "ab", "cd", "e".
std::string wrap_always(std::string_view text, int width) {
  if (width <= 0) throw std::invalid_argument("wrap_always needs a positive width, not " + std::to_string(width));
  std::string out;
  const std::size_t step = static_cast<std::size_t>(width);
  for (std::size_t start = 0; start < text.size(); start += step) {
    if (start > 0) out += '\n';
    out += text.substr(start, step);
  }
  return out;
}

void TextTilescapeDisplay::printMessage(const std::optional<std::string>& message) {
  // The message, when given, goes on its own line before the table.
  if (message) *out_ << *message << '\n';
}

// Values and policies are gathered for every state getStates lists. A state for which the agent
// gives no policy is left out of the map, and valueCell then shows its exit box where exit is
// offered.
void TextTilescapeDisplay::displayValues(ValueAgent& agent, std::optional<State> currentState,
                                         std::optional<std::string> message) {
  printMessage(message);
  Values values;
  Policy policy;
  for (const State& state : tilescape->getStates()) {
    values[state] = agent.getValue(state);
    if (MaybeAction action = agent.getPolicy(state)) policy[state] = std::move(*action);
  }
  prettyPrintValues(*tilescape, values, policy, currentState, *out_);
}

void TextTilescapeDisplay::displayNullValues(std::optional<State> currentState, std::optional<std::string> message) {
  printMessage(message);
  prettyPrintNullValues(*tilescape, currentState, *out_);
}

void TextTilescapeDisplay::displayQValues(ValueAgent& agent, std::optional<State> currentState,
                                          std::optional<std::string> message) {
  printMessage(message);
  const QValues qValues = agentQValues(*tilescape, agent);
  prettyPrintQValues(*tilescape, qValues, currentState, *out_);
}

}  // namespace mdplab::gridworld
