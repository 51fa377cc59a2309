// An episode of a numbered environment: truncation only at the limit short of
// the terminal state, no step after the end, next-step autoreset, and the
// message of an action outside the environment's.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/agents/numberedEpisode.hpp"

using mdplab::agents::EpisodeStep;
using mdplab::agents::NumberedEpisode;
using mdplab::agents::NumberedOutcome;
using mdplab::core::StepLimit;

namespace {

// A corridor of states 0 .. length: action 1 moves right, action 0 stays;
// state `length` is terminal; every step pays the state it leaves. State
// `length` offers nothing, the others both actions.
struct Corridor {
  int length = 3;
  int current = 0;
  int resets = 0;

  int stateCount() const { return length + 1; }
  int actionCount() const { return 2; }
  bool offers(int state, int) const { return state != length; }
  int reset() {
    ++resets;
    return current = 0;
  }
  NumberedOutcome step(int action) {
    const int from = current;
    current += mdplab::agents::checkedAction(action, actionCount());
    return {current, static_cast<double>(from), current == length};
  }
};
static_assert(mdplab::agents::NumberedEnvironment<Corridor>);

bool sameStep(const EpisodeStep& a, const EpisodeStep& b) {
  return a.state == b.state && a.reward == b.reward && a.terminated == b.terminated && a.truncated == b.truncated;
}

}  // namespace

TEST(NumberedEpisode, EndsTruncatedOnlyAtTheLimitShortOfTheTerminalState) {
  struct Case {
    long long limit;
    std::vector<int> actions;
    std::vector<EpisodeStep> expected;
  };
  const std::vector<Case> cases{
      {0, {1, 1, 1}, {{1, 0, false, false}, {2, 1, false, false}, {3, 2, true, false}}},  // no limit
      {2, {0, 0}, {{0, 0, false, false}, {0, 0, false, true}}},                           // truncated at 2
      {3, {1, 1, 1}, {{1, 0, false, false}, {2, 1, false, false}, {3, 2, true, false}}},  // the limit on the exit
      {5, {0, 1, 1, 1}, {{0, 0, false, false}, {1, 0, false, false}, {2, 1, false, false}, {3, 2, true, false}}},
  };
  for (const Case& c : cases) {
    Corridor corridor;
    NumberedEpisode episode(StepLimit{c.limit});
    EXPECT_EQ(episode.start(corridor), 0);
    for (std::size_t i = 0; i < c.actions.size(); ++i) {
      ASSERT_FALSE(episode.ended) << "limit " << c.limit << " step " << i;
      EXPECT_TRUE(sameStep(episode.step(corridor, c.actions[i]), c.expected[i])) << "limit " << c.limit << " step " << i;
    }
    EXPECT_TRUE(episode.ended) << "limit " << c.limit;
    EXPECT_EQ(episode.steps, static_cast<long long>(c.actions.size()));
  }
}

TEST(NumberedEpisode, RefusesAStepAfterItsEndOrBeforeItsStart) {
  Corridor corridor;
  NumberedEpisode episode(StepLimit{1});
  try {
    episode.step(corridor, 1);
    FAIL() << "stepped before the start";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "the episode has ended (or never started): call reset() first");
  }
  episode.start(corridor);
  EXPECT_TRUE(episode.step(corridor, 0).truncated);
  EXPECT_THROW(episode.step(corridor, 1), std::logic_error);
  EXPECT_EQ(corridor.current, 0) << "the refused step reached the environment";
  episode.start(corridor);
  EXPECT_FALSE(episode.ended);
  EXPECT_EQ(episode.steps, 0);
}

TEST(NumberedEpisode, AnEndedEpisodeRestartsAtItsNextStepIgnoringTheAction) {
  Corridor corridor{.length = 2};
  NumberedEpisode episode(StepLimit{4});
  // Never started: the first step starts it.
  EXPECT_TRUE(sameStep(episode.stepOrRestart(corridor, 7), {0, 0, false, false}));
  EXPECT_EQ(corridor.resets, 1);
  EXPECT_TRUE(sameStep(episode.stepOrRestart(corridor, 1), {1, 0, false, false}));
  EXPECT_TRUE(sameStep(episode.stepOrRestart(corridor, 1), {2, 1, true, false}));
  // Terminated: the next step restarts, an action out of range unread.
  EXPECT_TRUE(sameStep(episode.stepOrRestart(corridor, -3), {0, 0, false, false}));
  EXPECT_EQ(corridor.resets, 2);
  EXPECT_EQ(episode.steps, 0);
  // Truncated after four stays: the fifth call restarts.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(episode.stepOrRestart(corridor, 0).truncated);
  EXPECT_TRUE(episode.stepOrRestart(corridor, 0).truncated);
  EXPECT_TRUE(sameStep(episode.stepOrRestart(corridor, 0), {0, 0, false, false}));
  EXPECT_EQ(corridor.resets, 3);
}

TEST(NumberedEpisode, NamesAnActionOutsideTheEnvironmentsAndItsCopy) {
  struct Case {
    int action;
    bool copy;
    std::string message;
  };
  const std::vector<Case> cases{{2, false, "action 2 is outside [0, 2)"},
                                {-1, false, "action -1 is outside [0, 2)"},
                                {5, true, "action 5 of environment 3 is outside [0, 2)"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(mdplab::agents::isActionNumber(c.action, 2));
    try {
      if (c.copy) mdplab::agents::throwActionOutside(c.action, 2, 3);
      Corridor corridor;
      NumberedEpisode episode;
      episode.start(corridor);
      episode.step(corridor, c.action);
      FAIL() << c.message;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  EXPECT_TRUE(mdplab::agents::isActionNumber(0, 2));
  EXPECT_TRUE(mdplab::agents::isActionNumber(1, 2));
}
