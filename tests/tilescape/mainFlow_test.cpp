#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "mainFlow.hpp"
#include "seeded.hpp"
#include "textTilescapeDisplay.hpp"

using namespace tilescape;

namespace {

// Runs the main flow in text mode and returns what it printed.
std::string run(Options options, std::uint32_t seed) {
  Seeded seeded(seed);
  options.textDisplay = true;
  std::istringstream noMoves;
  testing::internal::CaptureStdout();
  EXPECT_EQ(runTilescape(options, noMoves), 0);
  return testing::internal::GetCapturedStdout();
}

// The Q-value table that follows the message, up to the next message.
std::string tableAfter(const std::string& out, const std::string& message) {
  const std::size_t start = out.find(message + "\n");
  EXPECT_NE(start, std::string::npos) << message;
  if (start == std::string::npos) return "";
  const std::size_t begin = start + message.size() + 1;
  return out.substr(begin, out.find("\nVALUES AFTER", begin) - begin);
}

}  // namespace

TEST(MainFlow, QLearningStopsLearningAfterItsHundredTrainingEpisodes) {
  Options options;
  options.agent = "q";
  options.quiet = true;
  options.grid = "CliffGrid";
  options.episodes = 100;
  const std::string after100 = tableAfter(run(options, 7), "Q-VALUES AFTER 100 EPISODES");
  options.episodes = 130;
  const std::string after130 = tableAfter(run(options, 7), "Q-VALUES AFTER 130 EPISODES");
  options.episodes = 99;
  const std::string after99 = tableAfter(run(options, 7), "Q-VALUES AFTER 99 EPISODES");
  EXPECT_EQ(after130, after100);
  EXPECT_NE(after99, after100);
}

TEST(MainFlow, UnknownAgentFailsAfterTheDisplayStarted) {
  Options options;
  options.textDisplay = true;
  options.agent = "smart";
  std::istringstream noMoves;
  try {
    runTilescape(options, noMoves);
    FAIL() << "no error";
  } catch (const UnknownAgentType& error) {
    EXPECT_STREQ(error.what(), "Unknown agent type: smart");
  }
}

TEST(MainFlow, TextModeUsesTheTextDisplay) {
  EXPECT_NE(dynamic_cast<TextTilescapeDisplay*>(makeDisplay({.textDisplay = true}, getBookGrid()).get()), nullptr);
}
