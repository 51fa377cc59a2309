/*
 * Tests getTextUserAction, which reads lines from a stream until one names a move and returns an
 * action from the offered list. Single letters and full names both count, with case and
 * surrounding whitespace ignored. A named move that is not offered becomes the first offered
 * action. Quitting or running out of input throws ProgramEnd instead of returning.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "mdplab/core/programEnd.hpp"
#include "programs/tilescape/textUserAction.hpp"

using namespace mdplab::gridworld;
using namespace mdplab::programs::tilescape;
using mdplab::core::ProgramEnd;

namespace {
const ActionList kMoves{"north", "west", "south", "east"};
const ActionList kExit{"exit"};
}  // namespace

TEST(TextUserAction, ReadsOneMovePerLine) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"n", "north"}, {"s", "south"}, {"e", "east"},    {"w", "west"},       {"north", "north"},
      {"south", "south"}, {"east", "east"}, {"west", "west"}, {"  W \r", "west"}, {"North", "north"},
  };
  for (const auto& [line, move] : cases) {
    std::istringstream in(line + "\n");
    EXPECT_EQ(getTextUserAction(kMoves, in), move) << line;
  }
}

TEST(TextUserAction, AsksAgainUntilALineNamesAMove) {
  std::istringstream in("\nup\nx\nno\ne\nw\n");
  std::ostringstream prompt;
  EXPECT_EQ(getTextUserAction(kMoves, in, &prompt), "east");
  // Five lines are read before "e" matches (the empty line, "up", "x", "no", "e"), so the prompt
  // is written five times.
  EXPECT_EQ(prompt.str(), std::string(kMovePrompt) + kMovePrompt + kMovePrompt + kMovePrompt + kMovePrompt);
  // The stream resumes right after "e", so this call reads "w".
  EXPECT_EQ(getTextUserAction(kMoves, in), "west");
}

TEST(TextUserAction, AMoveNotOfferedBecomesTheFirstOffered) {
  std::istringstream in("s\n");
  // "s" names south, which kExit does not offer, so the result is kExit's first entry.
  EXPECT_EQ(getTextUserAction(kExit, in), "exit");
}

TEST(TextUserAction, QuitOrEndOfInputEndsTheProgramWithZero) {
  // "junk" is skipped as naming no move, and the end of input that follows then ends the program.
  for (const char* input : {"q\n", "Q\n", "", "junk\n", "  q  \n"}) {
    std::istringstream in(input);
    try {
      getTextUserAction(kMoves, in);
      ADD_FAILURE() << "no end for input '" << input << "'";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 0);
    }
  }
}
