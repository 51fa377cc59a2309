// Writes src/mdplab/recordings/experiencesData.cpp: the recorded experience sets.
//
//   generate_experiences                 prints the file on standard output
//   generate_experiences --check FILE    exit 0 when FILE holds exactly that text, 1 otherwise
//
// Each set is a noisy grid simulation with a fixed seed, arranged to meet the
// set's fixed figures: the number of records, the exits taken per payoff, the
// moves per direction and the first and last records. The records between
// those are independent samples: a cell and one of its actions (dealt so that
// the counts come out exactly, then shuffled) and the outcome of the action,
// which reaches its target with 0.8 and veers to either side with 0.1 each,
// staying put where the way is blocked.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/core/random.hpp"
#include "mdplab/recordings/experiences.hpp"

namespace {

using mdplab::recordings::RecordedStep;
using Move = RecordedStep::Move;
using Cell = std::pair<int, int>;

constexpr std::uint32_t seed = 20261216;
constexpr double noise = 0.2;

struct ExitCell {
  Cell cell;
  int payoff;
};

struct RecordedSet {
  std::string function;  // the accessor in the generated file
  std::vector<Cell> plain;
  std::vector<ExitCell> exits;
  int records;
  std::map<int, int> exitsByPayoff;
  std::map<Move, int> moves;
  std::vector<RecordedStep> first;
  std::vector<RecordedStep> last;
};

RecordedStep exitStep(int x, int y, int payoff) {
  return {static_cast<signed char>(x), static_cast<signed char>(y), RecordedStep::Exit, -1, -1,
          static_cast<short>(payoff)};
}
RecordedStep moveStep(int x, int y, Move move, int nx, int ny) {
  return {static_cast<signed char>(x), static_cast<signed char>(y), move, static_cast<signed char>(nx),
          static_cast<signed char>(ny), 0};
}

std::vector<Cell> cellsBetween(Cell from, Cell to) {
  std::vector<Cell> cells;
  for (int x = from.first; x <= to.first; ++x)
    for (int y = from.second; y <= to.second; ++y) cells.emplace_back(x, y);
  return cells;
}

std::vector<ExitCell> exitsAt(const std::vector<Cell>& cells, int payoff) {
  std::vector<ExitCell> exits;
  for (const Cell& cell : cells) exits.push_back({cell, payoff});
  return exits;
}

template <class T>
std::vector<T> joined(std::initializer_list<std::vector<T>> parts) {
  std::vector<T> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<RecordedSet> recordedSets() {
  using enum RecordedStep::Move;
  RecordedSet tiny{"tinyGridSteps",
               {{0, 1}},
               {{{0, 0}, 10}, {{0, 2}, -10}},
               145,
               {{10, 67}, {-10, 33}},
               {{South, 23}, {West, 11}, {East, 9}, {North, 2}},
               {exitStep(0, 0, 10), exitStep(0, 0, 10), moveStep(0, 1, South, 0, 1), exitStep(0, 0, 10),
                moveStep(0, 1, South, 0, 1)},
               {moveStep(0, 1, North, 0, 2), moveStep(0, 1, East, 0, 1), exitStep(0, 2, -10)}};

  RecordedSet bridge{"bridgeSteps",
                 cellsBetween({1, 1}, {1, 5}),
                 joined({exitsAt(cellsBetween({0, 1}, {0, 5}), -100), exitsAt(cellsBetween({2, 1}, {2, 5}), -100),
                         std::vector<ExitCell>{{{1, 0}, 1}, {{1, 6}, 10}}}),
                 545,
                 {{-100, 328}, {1, 31}, {10, 26}},
                 {{South, 54}, {West, 44}, {East, 32}, {North, 30}},
                 {exitStep(0, 5, -100), exitStep(0, 5, -100), moveStep(1, 5, South, 2, 5)},
                 {exitStep(0, 4, -100)}};

  // A 5 by 5 square without (2, 1), (2, 3) and (3, 1); column 0 and two
  // cells of column 2 are exits.
  const std::set<Cell> holes = {{2, 1}, {2, 3}, {3, 1}};
  const std::set<Cell> exitCells = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {2, 2}, {2, 4}};
  std::vector<Cell> discountPlain;
  for (const Cell& cell : cellsBetween({0, 0}, {4, 4}))
    if (!holes.contains(cell) && !exitCells.contains(cell)) discountPlain.push_back(cell);
  RecordedSet discount{"discountGridSteps",
                   discountPlain,
                   joined({exitsAt(cellsBetween({0, 0}, {0, 4}), -10), std::vector<ExitCell>{{{2, 2}, 1}, {{2, 4}, 10}}}),
                   3045,
                   {{-10, 666}, {1, 148}, {10, 130}},
                   {{West, 553}, {East, 530}, {North, 510}, {South, 508}},
                   {moveStep(1, 0, South, 1, 0), moveStep(1, 0, South, 1, 0), moveStep(3, 0, South, 3, 0)},
                   {moveStep(4, 2, East, 4, 2), exitStep(0, 2, -10), exitStep(2, 4, 10)}};

  return {tiny, bridge, discount};
}

Cell offset(Cell cell, Move move) {
  switch (move) {
    case RecordedStep::North: return {cell.first, cell.second + 1};
    case RecordedStep::South: return {cell.first, cell.second - 1};
    case RecordedStep::East: return {cell.first + 1, cell.second};
    case RecordedStep::West: return {cell.first - 1, cell.second};
    case RecordedStep::Exit: break;
  }
  throw std::logic_error("offset: an exit does not move");
}

// The direction actually taken by a noisy move: one draw.
Move noisyDirection(Move intended) {
  const bool vertical = intended == RecordedStep::North || intended == RecordedStep::South;
  const double u = mdplab::core::random();
  if (u < 1 - noise) return intended;
  if (u < 1 - noise / 2) return vertical ? RecordedStep::West : RecordedStep::North;
  return vertical ? RecordedStep::East : RecordedStep::South;
}

std::vector<RecordedStep> simulate(const RecordedSet& set) {
  std::set<Cell> cells(set.plain.begin(), set.plain.end());
  for (const ExitCell& exit : set.exits) cells.insert(exit.cell);

  // What the fixed records leave for the ones between.
  std::map<int, int> exitsLeft = set.exitsByPayoff;
  std::map<Move, int> movesLeft = set.moves;
  for (const auto* fixed : {&set.first, &set.last})
    for (const RecordedStep& step : *fixed) {
      if (step.action == RecordedStep::Exit)
        --exitsLeft[step.payoff];
      else
        --movesLeft[step.action];
    }

  std::vector<std::pair<Cell, RecordedStep>> dealt;  // (cell, action and payoff)
  for (const auto& [payoff, count] : exitsLeft) {
    std::vector<Cell> paying;
    for (const ExitCell& exit : set.exits)
      if (exit.payoff == payoff) paying.push_back(exit.cell);
    for (int i = 0; i < count; ++i) {
      const Cell cell = mdplab::core::randomChoice(paying);
      dealt.emplace_back(cell, exitStep(cell.first, cell.second, payoff));
    }
  }
  for (const auto& [move, count] : movesLeft)
    for (int i = 0; i < count; ++i) {
      const Cell cell = mdplab::core::randomChoice(set.plain);
      dealt.emplace_back(cell, moveStep(cell.first, cell.second, move, 0, 0));
    }
  for (std::size_t i = dealt.size(); i > 1; --i) std::swap(dealt[i - 1], dealt[mdplab::core::randomIndex(i)]);

  std::vector<RecordedStep> steps = set.first;
  for (auto& [cell, step] : dealt) {
    if (step.action != RecordedStep::Exit) {
      const Cell target = offset(cell, noisyDirection(step.action));
      const Cell next = cells.contains(target) ? target : cell;
      step.nextX = static_cast<signed char>(next.first);
      step.nextY = static_cast<signed char>(next.second);
    }
    steps.push_back(step);
  }
  steps.insert(steps.end(), set.last.begin(), set.last.end());
  if (static_cast<int>(steps.size()) != set.records)
    throw std::logic_error(set.function + ": the figures do not add up to " + std::to_string(set.records) +
                           " records");
  return steps;
}

std::string generatedFile() {
  std::ostringstream out;
  out << "// The recorded experience sets. Generated by tools/experiences/generate.cpp:\n"
         "//   ./run generate_experiences > src/mdplab/recordings/experiencesData.cpp\n"
         "// Do not edit by hand.\n"
         "#include \"mdplab/recordings/experiences.hpp\"\n\n"
         "namespace mdplab::recordings {\n\n"
         "namespace {\n"
         "constexpr auto N = RecordedStep::North;\n"
         "constexpr auto S = RecordedStep::South;\n"
         "constexpr auto E = RecordedStep::East;\n"
         "constexpr auto W = RecordedStep::West;\n"
         "constexpr auto X = RecordedStep::Exit;\n";
  mdplab::core::seedGenerator(seed);
  const std::vector<RecordedSet> sets = recordedSets();
  for (const RecordedSet& set : sets) {
    const std::vector<RecordedStep> steps = simulate(set);
    out << "\nconstexpr RecordedStep " << set.function << "Data[] = {";
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const RecordedStep& s = steps[i];
      out << (i % 4 == 0 ? "\n    " : " ") << "{" << int{s.x} << ", " << int{s.y} << ", " << "NSEWX"[s.action]
          << ", " << int{s.nextX} << ", " << int{s.nextY} << ", " << s.payoff << "},";
    }
    out << "\n};\n";
  }
  out << "}  // namespace\n";
  for (const RecordedSet& set : sets)
    out << "\nstd::span<const RecordedStep> " << set.function << "() { return " << set.function << "Data; }\n";
  out << "\n}  // namespace mdplab::recordings\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string text = generatedFile();
    if (argc == 1) {
      std::cout << text;
      return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--check") {
      std::ifstream file(argv[2], std::ios::binary);
      if (!file) {
        std::cerr << "generate_experiences: cannot read " << argv[2] << "\n";
        return 1;
      }
      std::ostringstream stored;
      stored << file.rdbuf();
      if (stored.str() == text) return 0;
      std::cerr << "generate_experiences: " << argv[2] << " differs from the generated sets; regenerate it\n";
      return 1;
    }
    std::cerr << "usage: generate_experiences [--check FILE]\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "generate_experiences: " << error.what() << "\n";
    return 1;
  }
}
