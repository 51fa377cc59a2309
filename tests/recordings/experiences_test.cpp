/*
 * Checks that Experiences replays each named recorded set of gridworld transitions in one fixed
 * order: position starts at -1, every get_experience call hands out the next record, and every
 * call after the last throws NoMoreExperiences. figures() holds the expected figures of each set
 * (record count, plain cells, exit payoffs, per-payoff and per-action tallies, first and last
 * records), and readAll drains a set so they can be compared. step and sides rebuild the cells a
 * move can reach, so each record can be checked against the grid's rules.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "mdplab/gridworld/state.hpp"
#include "mdplab/recordings/experiences.hpp"

using mdplab::recordings::Experience;
using mdplab::recordings::Experiences;
using mdplab::core::Number;
using mdplab::gridworld::State;
using mdplab::gridworld::TERMINAL_STATE;

namespace {

using Record = Experience<State>;

// An exit goes from the cell to TERMINAL_STATE and pays the cell's whole payoff.
Record exitRecord(int x, int y, int payoff) { return {State::cell(x, y), "exit", TERMINAL_STATE, Number(payoff)}; }
Record moveRecord(int x, int y, const char* action, int nx, int ny) {
  // Every move record carries reward 0; only exits pay.
  return {State::cell(x, y), action, State::cell(nx, ny), Number(0.0)};
}

// Every record of a set, read until get_experience fails.
std::vector<Record> readAll(const std::string& name) {
  Experiences<State> experiences(name);
  std::vector<Record> records;
  // Only NoMoreExperiences ends the loop; any other exception leaves readAll and fails the test.
  for (;;) {
    try {
      records.push_back(experiences.get_experience());
    } catch (const mdplab::recordings::NoMoreExperiences&) {
      return records;
    }
  }
}

struct SetFigures {
  std::string name;
  std::size_t records;
  std::set<std::pair<int, int>> plainCells;
  // Each exit cell maps to its payoff, as read from the last exit record seen there.
  std::map<std::pair<int, int>, int> exits;  // cell -> payoff
  // Counts exit records per payoff, not exit cells: tiny grid's 67 exits paying 10 all come from
  // one cell.
  std::map<int, int> exitsByPayoff;
  // Counts the non-exit records per action.
  std::map<std::string, int> moves;
  // The first records of the set, in the order read; last holds its final records.
  std::vector<Record> first;
  std::vector<Record> last;
};

// Both ends are included: column(1, 1, 5) is the five cells (1,1) to (1,5).
std::set<std::pair<int, int>> column(int x, int fromY, int toY) {
  std::set<std::pair<int, int>> cells;
  for (int y = fromY; y <= toY; ++y) cells.insert({x, y});
  return cells;
}

std::vector<SetFigures> figures() {
  // Bridge exits: (1,0) pays 1, (1,6) pays 10, and both side columns x=0 and x=2 pay -100 for y 1
  // to 5, twelve exits in all.
  std::map<std::pair<int, int>, int> bridgeExits = {{{1, 0}, 1}, {{1, 6}, 10}};
  for (int y = 1; y <= 5; ++y) bridgeExits[{0, y}] = bridgeExits[{2, y}] = -100;

  std::map<std::pair<int, int>, int> discountExits = {{{2, 2}, 1}, {{2, 4}, 10}};
  // The whole column x=0, y 0 to 4, pays -10.
  for (int y = 0; y <= 4; ++y) discountExits[{0, y}] = -10;
  std::set<std::pair<int, int>> discountPlain;
  // The plain cells are x 1 to 4, y 0 to 4, less the exits and the cells x*10+y of 21, 23 and 31,
  // that is (2,1), (2,3) and (3,1). That leaves 20 - 2 - 3 = 15, and isCell treats the three left
  // out as blocked.
  for (int x = 1; x <= 4; ++x)
    for (int y = 0; y <= 4; ++y)
      if (!discountExits.contains({x, y}) && x * 10 + y != 21 && x * 10 + y != 23 && x * 10 + y != 31)
        discountPlain.insert({x, y});

  // Tiny grid's figures add up: exits 67 + 33 = 100 and moves 23 + 11 + 9 + 2 = 45 give the 145
  // records.
  const SetFigures tiny{"1-tinygrid",
                        145,
                        {{0, 1}},
                        {{{0, 0}, 10}, {{0, 2}, -10}},
                        {{10, 67}, {-10, 33}},
                        {{"south", 23}, {"west", 11}, {"east", 9}, {"north", 2}},
                        {exitRecord(0, 0, 10), exitRecord(0, 0, 10), moveRecord(0, 1, "south", 0, 1),
                         exitRecord(0, 0, 10), moveRecord(0, 1, "south", 0, 1)},
                        {moveRecord(0, 1, "north", 0, 2), moveRecord(0, 1, "east", 0, 1), exitRecord(0, 2, -10)}};
  // The noisy set shares every figure; the twin test below shows its records are the same ones.
  SetFigures tinyNoisy = tiny;
  tinyNoisy.name = "2-tinygrid-noisy";
  // Bridge: exits 328 + 31 + 26 = 385 and moves 54 + 44 + 32 + 30 = 160 give 545.
  const SetFigures bridge{"3-bridge",
                          545,
                          column(1, 1, 5),
                          bridgeExits,
                          {{-100, 328}, {1, 31}, {10, 26}},
                          {{"south", 54}, {"west", 44}, {"east", 32}, {"north", 30}},
                          {exitRecord(0, 5, -100), exitRecord(0, 5, -100), moveRecord(1, 5, "south", 2, 5)},
                          {exitRecord(0, 4, -100)}};
  // Discount grid: exits 666 + 148 + 130 = 944 and moves 553 + 530 + 510 + 508 = 2101 give 3045.
  const SetFigures discount{"4-discountgrid",
                            3045,
                            discountPlain,
                            discountExits,
                            {{-10, 666}, {1, 148}, {10, 130}},
                            {{"west", 553}, {"east", 530}, {"north", 510}, {"south", 508}},
                            {moveRecord(1, 0, "south", 1, 0), moveRecord(1, 0, "south", 1, 0),
                             moveRecord(3, 0, "south", 3, 0)},
                            {moveRecord(4, 2, "east", 4, 2), exitRecord(0, 2, -10), exitRecord(2, 4, 10)}};
  SetFigures coord = discount;
  coord.name = "5-coord-extractor";
  return {tiny, tinyNoisy, bridge, discount, coord};
}

std::pair<int, int> cellOf(const State& state) { return {state.x, state.y}; }

// North raises y and south lowers it; any direction other than north, south or east counts as
// west.
std::pair<int, int> step(std::pair<int, int> cell, const std::string& direction) {
  if (direction == "north") return {cell.first, cell.second + 1};
  if (direction == "south") return {cell.first, cell.second - 1};
  if (direction == "east") return {cell.first + 1, cell.second};
  return {cell.first - 1, cell.second};
}

// The two directions at right angles to a move.
std::pair<std::string, std::string> sides(const std::string& move) {
  // Any move other than north or south gets north and south as its sides.
  if (move == "north" || move == "south") return {"west", "east"};
  return {"north", "south"};
}

}  // namespace

TEST(Experiences, TinyGridStartsAndEndsAsRecorded) {
  Experiences<State> experiences("1-tinygrid");
  // -1 before any read; each read advances it by one, so it is 0 after the first.
  EXPECT_EQ(experiences.position, -1);
  EXPECT_EQ(experiences.get_experience(), exitRecord(0, 0, 10));
  EXPECT_EQ(experiences.get_experience(), exitRecord(0, 0, 10));
  EXPECT_EQ(experiences.get_experience(), moveRecord(0, 1, "south", 0, 1));
  // Calls 4 to 144 are 141 reads; with the three above, the next one is record 145, the last.
  for (int call = 4; call < 145; ++call) experiences.get_experience();
  const Record last = experiences.get_experience();
  EXPECT_EQ(last, exitRecord(0, 2, -10));
  // The payoff prints as a whole number, with no decimals.
  EXPECT_EQ(last.reward.toString(), "-10");
  EXPECT_THROW(experiences.get_experience(), mdplab::recordings::NoMoreExperiences);
}

TEST(Experiences, FailsAfterTheLastRecordOnEveryLaterCall) {
  Experiences<State> experiences("3-bridge");
  // Reads all 545 records; each later call must throw again with the same message.
  for (int call = 0; call < 545; ++call) experiences.get_experience();
  for (int again = 0; again < 3; ++again) {
    try {
      experiences.get_experience();
      FAIL() << "a record after the last one";
    } catch (const mdplab::recordings::NoMoreExperiences& error) {
      EXPECT_STREQ(error.what(), "no more experiences: all 545 records of 3-bridge were given");
    }
  }
}

TEST(Experiences, EverySetHasItsCountsCellsAndTellingRecords) {
  for (const SetFigures& set : figures()) {
    SCOPED_TRACE(set.name);
    const std::vector<Record> records = readAll(set.name);
    ASSERT_EQ(records.size(), set.records);

    std::set<std::pair<int, int>> plainSeen;
    std::map<std::pair<int, int>, int> exitsSeen;
    std::map<int, int> exitsByPayoff;
    std::map<std::string, int> moves;
    for (const Record& record : records) {
      if (record.action == "exit") {
        exitsSeen[cellOf(record.state)] = static_cast<int>(record.reward.value());
        ++exitsByPayoff[static_cast<int>(record.reward.value())];
      } else {
        plainSeen.insert(cellOf(record.state));
        ++moves[record.action];
      }
    }
    EXPECT_EQ(plainSeen, set.plainCells);
    EXPECT_EQ(exitsSeen, set.exits);
    EXPECT_EQ(exitsByPayoff, set.exitsByPayoff);
    EXPECT_EQ(moves, set.moves);

    // Compares the first and last records of the set against the expected ones in figures().
    const std::vector<Record> first(records.begin(), records.begin() + static_cast<long>(set.first.size()));
    const std::vector<Record> last(records.end() - static_cast<long>(set.last.size()), records.end());
    EXPECT_EQ(first, set.first);
    EXPECT_EQ(last, set.last);
  }
}

// Exits end the episode with their whole payoff; a move reaches its target,
// veers to a side, or stays where the way it took is blocked; never back.
TEST(Experiences, EveryRecordFollowsTheGridRules) {
  for (const SetFigures& set : figures()) {
    SCOPED_TRACE(set.name);
    // A target counts as a cell if it is plain or an exit; anything else is a wall or off the
    // board.
    auto isCell = [&](std::pair<int, int> cell) { return set.plainCells.contains(cell) || set.exits.contains(cell); };
    int index = 0;
    for (const Record& record : readAll(set.name)) {
      SCOPED_TRACE("record " + std::to_string(++index));
      const auto cell = cellOf(record.state);
      // No record starts from the terminal state; only nextState may be terminal.
      ASSERT_FALSE(record.state.isTerminal());
      if (set.exits.contains(cell)) {
        EXPECT_EQ(record.action, "exit");
        EXPECT_EQ(record.nextState, TERMINAL_STATE);
        EXPECT_TRUE(record.reward.isWhole());
        EXPECT_EQ(record.reward.value(), set.exits.at(cell));
        continue;
      }
      ASSERT_NE(record.action, "exit");
      EXPECT_EQ(record.reward, Number(0.0));
      ASSERT_FALSE(record.nextState.isTerminal());
      const auto next = cellOf(record.nextState);
      const auto [left, right] = sides(record.action);
      std::set<std::pair<int, int>> reachable;
      // The intended direction plus both right angles; a target that is not a cell keeps the agent
      // in place, and the reverse direction is never added.
      for (const std::string& direction : {record.action, left, right}) {
        const auto target = step(cell, direction);
        reachable.insert(isCell(target) ? target : cell);
      }
      EXPECT_TRUE(reachable.contains(next)) << record.state << " " << record.action << " -> " << record.nextState;
    }
  }
}

TEST(Experiences, TheNoisyTinyGridAndTheCoordinateSetReplayTheirTwins) {
  // The twin sets must match record for record, in order.
  EXPECT_EQ(readAll("2-tinygrid-noisy"), readAll("1-tinygrid"));
  EXPECT_EQ(readAll("5-coord-extractor"), readAll("4-discountgrid"));
}

TEST(Experiences, TwoReadersOfOneSetAreIndependent) {
  // Two readers of one set each keep their own position: three reads of a leave b at its first
  // record.
  Experiences<State> a("4-discountgrid");
  Experiences<State> b("4-discountgrid");
  const Record firstOfA = a.get_experience();
  a.get_experience();
  a.get_experience();
  EXPECT_EQ(b.get_experience(), firstOfA);
  EXPECT_EQ(a.position, 2);
  EXPECT_EQ(b.position, 0);
}

TEST(Experiences, AnUnknownNameFailsWithoutAMessage) {
  // Names match exactly and case-sensitively; the empty name, a wrong case and a missing prefix
  // are all refused with an empty message.
  for (const char* name : {"", "6-unknown", "1-TINYGRID", "tinygrid"}) {
    try {
      Experiences<State> experiences(name);
      FAIL() << "accepted " << name;
    } catch (const mdplab::recordings::NotImplementedError& error) {
      EXPECT_STREQ(error.what(), "");
    }
  }
}
