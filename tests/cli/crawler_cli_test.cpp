// The crawler program without a window, run as a user runs it (no display
// is needed: the environment has none).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runProgram.hpp"

TEST(CrawlerCli, HeadlessRunsWriteTheSameCsvForTheSameSeedToOutputOrALog) {
  // One headless run on seed 3; both the log file run and the "-" run below must match its output.
  const ProgramResult out = runProgram(CRAWLER_BIN, {"--headless", "--steps", "500", "--seed", "3"});
  ASSERT_EQ(out.exitStatus, 0) << out.err;
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out.substr(0, out.out.find('\n')), "step,position,velocity");
  // Six line ends: the header and five more lines for 500 steps.
  EXPECT_EQ(std::count(out.out.begin(), out.out.end(), '\n'), 6);

  // The process id in the file name keeps parallel test processes from sharing one file.
  const std::string path = testing::TempDir() + "crawler_cli_" + std::to_string(getpid()) + ".csv";
  // The "--steps=500" form must give the same run as the separated form above.
  const ProgramResult logged = runProgram(CRAWLER_BIN, {"--headless", "--steps=500", "--seed=3", "--log", path});
  ASSERT_EQ(logged.exitStatus, 0) << logged.err;
  EXPECT_EQ(logged.out, "");
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  // The log file must equal standard output byte for byte.
  EXPECT_EQ(text.str(), out.out);
  std::remove(path.c_str());

  // "--log -" is standard output, as for tilescape: no file named "-".
  const bool hadDash = std::filesystem::exists("-");
  const ProgramResult dash = runProgram(CRAWLER_BIN, {"--headless", "--steps", "500", "--seed", "3", "--log", "-"});
  ASSERT_EQ(dash.exitStatus, 0) << dash.err;
  EXPECT_EQ(dash.out, out.out);
  // A file named "-" exists afterwards only if it existed before.
  EXPECT_EQ(std::filesystem::exists("-"), hadDash);
}

TEST(CrawlerCli, ALogThatCannotBeWrittenEndsWithOneAndSaysWhy) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/dev/full", "No space left on device"}, {"/no/such/folder/log.csv", "No such file or directory"}};
  for (const auto& [path, reason] : cases) {
    const ProgramResult r = runProgram(CRAWLER_BIN, {"--headless", "--steps", "1000", "--log", path});
    EXPECT_EQ(r.exitStatus, 1) << path;
    EXPECT_EQ(r.err, "crawler: cannot write the log " + path + ": " + reason + "\n");
  }
}

TEST(CrawlerCli, BadOptionsShowTheUsageAndEndWithTwo) {
  const ProgramResult r = runProgram(CRAWLER_BIN, {"--headless", "--steps", "0"});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.out, "");
  // The first 15 characters are the usage line with its line end.
  EXPECT_EQ(r.err.substr(0, 15), "usage: crawler\n");
  EXPECT_NE(r.err.find("\ncrawler: error: option --steps: it must be 1 or more\n"), std::string::npos) << r.err;
}

TEST(CrawlerCli, NumbersTakeAPlusSignAsTilescapesDo) {
  const ProgramResult plain = runProgram(CRAWLER_BIN, {"--headless", "--steps", "300", "--seed", "5", "--epsilon", "0.25"});
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  // The trailing underscore keeps the name clear of the keyword signed.
  const std::vector<std::vector<std::string>> signed_{
      {"--headless", "--steps", "+300", "--seed", "+5", "--epsilon", "+0.25"},
      {"--headless", "--steps=+300", "--seed=+5", "--epsilon=+0.25", "--delay", "+0"},
  };
  for (const auto& arguments : signed_) {
    const ProgramResult r = runProgram(CRAWLER_BIN, arguments);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // A plus sign must change nothing: the output equals the unsigned run's.
    EXPECT_EQ(r.out, plain.out);
  }
}
