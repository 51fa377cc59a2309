// The --log files of tilescape and the crawler: a run that fails leaves the
// file it would have replaced as it was, a run that ends well replaces it,
// and Ctrl-C keeps the rows written so far under the file's own name.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "runProgram.hpp"
#include "scratchFolder.hpp"

namespace {

const std::string kHeader = "episode,return,undiscounted_return,steps,training,epsilon,alpha,truncated\n";

}  // namespace

TEST(LogFileCli, ARunThatFailsLeavesTheFileItsLogWouldReplace) {
  ScratchFolder folder("logFile_cli_");
  const std::string layout = ". . 1\nS # .\n";
  struct Case {
    std::vector<std::string> arguments;  // the log is added as results.csv, the layout as my.txt
    int status;
    std::string error;
  };
  const std::vector<Case> cases{
      {{"-t", "-a", "bogus"}, 1, "Unknown agent type: bogus"},
      {{"-t", "-g", "missing.txt"}, 2, "option -g/--grid: unknown layout 'missing.txt'"},
      // the layout file given as the log too: refused before either is touched
      {{"-t", "-q", "-g", "@my.txt", "--log", "@my.txt"}, 2, "option --log: '@my.txt' is the layout file of -g/--grid"},
      // moves that cannot be read (standard input a folder): an error in the middle of the run
      {{"-t", "-m", "-q", "-g", "@my.txt"}, 1, "tilescape: cannot read the moves: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    folder.write("results.csv", "old\n");
    folder.write("my.txt", layout);
    std::vector<std::string> arguments;
    for (const std::string& word : c.arguments) arguments.push_back(word[0] == '@' ? folder.path(word.substr(1)) : word);
    if (std::find(c.arguments.begin(), c.arguments.end(), "--log") == c.arguments.end())
      arguments.insert(arguments.end(), {"--log", folder.path("results.csv")});
    const ProgramResult r = runProgramWith(TILESCAPE_BIN, arguments, "/dev/null", "/");
    EXPECT_EQ(r.exitStatus, c.status);
    std::string error = c.error;
    if (const auto at = error.find("@my.txt"); at != std::string::npos) error.replace(at, 7, folder.path("my.txt"));
    EXPECT_NE(r.err.find(error), std::string::npos) << r.err;
    EXPECT_EQ(folder.read("results.csv"), "old\n");
    EXPECT_EQ(folder.read("my.txt"), layout);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"my.txt", "results.csv"}));  // no temporary file left
  }
  // A run that ends well replaces the file.
  const ProgramResult r = runProgram(TILESCAPE_BIN, {"-t", "-q", "-k", "2", "--seed", "1", "--log", folder.path("results.csv")});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(folder.read("results.csv").substr(0, kHeader.size()), kHeader);
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"my.txt", "results.csv"}));
}

TEST(LogFileCli, CtrlCKeepsTheRowsWrittenSoFarUnderTheLogsName) {
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    std::string header;
    std::string afterRows;  // output that follows some rows
  };
  const std::vector<Case> cases{
      {TILESCAPE_BIN, {"-t", "-a", "random", "-k", "100000000"}, kHeader, "BEGINNING EPISODE: 3\n"},
      {CRAWLER_BIN, {"--headless", "--steps", "1000000000", "--delay", "0.001"}, "step,position,velocity\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ScratchFolder folder("logFile_cli_");
    folder.write("log.csv", "old\n");
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--log", folder.path("log.csv")});
    RunningProgram program(c.program, arguments);
    if (!c.afterRows.empty()) {
      ASSERT_TRUE(program.readUntil(c.afterRows));
    } else {  // the crawler writes only its log: wait until it holds a row
      for (int tries = 0; tries < 300 && folder.names().size() < 2; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a hundred steps and more
    }
    program.interrupt();
    const ProgramResult r = program.wait();
    EXPECT_EQ(r.signal, SIGINT);
    const std::string kept = folder.read("log.csv");
    EXPECT_EQ(kept.substr(0, c.header.size()), c.header);
    EXPECT_GT(kept.size(), c.header.size());  // rows as well
    EXPECT_EQ(folder.names(), std::vector<std::string>{"log.csv"});
  }
}

// A run whose standard output cannot be written failed: it says so, ends
// with status 1 and leaves the file its log would have replaced. Closed
// standard output is such a failure, not a place for the log's file.
TEST(LogFileCli, ARunWhoseOutputFailsReplacesNothing) {
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    bool closed;  // standard output closed, else /dev/full
    std::string reason;
  };
  const std::vector<Case> cases{
      {TILESCAPE_BIN, {"-t", "-q", "-a", "sarsa", "-k", "3"}, false, "No space left on device"},
      {TILESCAPE_BIN, {"-t", "-q", "-a", "sarsa", "-k", "3"}, true, "Bad file descriptor"},
      {TILESCAPE_BIN, {"-t", "-a", "random", "-k", "2"}, true, "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments) + (c.closed ? " >&-" : " >/dev/full"));
    ScratchFolder folder("logFile_cli_");
    folder.write("run.csv", "old\n");
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--log", folder.path("run.csv")});
    const ProgramResult r =
        c.closed ? runProgramWithoutOutput(c.program, arguments) : runProgramWith(c.program, arguments, "/dev/full");
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "tilescape: cannot write output: " + c.reason + "\n");
    EXPECT_EQ(folder.read("run.csv"), "old\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"run.csv"});
  }
}

// A signal that ends the program, other than Ctrl-C, leaves neither a
// temporary file nor a replaced log.
TEST(LogFileCli, EndingSignalsRemoveTheTemporaryFile) {
  for (const int number : {SIGTERM, SIGHUP, SIGPIPE}) {
    for (const std::string& program : {std::string(TILESCAPE_BIN), std::string(CRAWLER_BIN)}) {
      SCOPED_TRACE(program + " signal " + std::to_string(number));
      ScratchFolder folder("logFile_cli_");
      folder.write("log.csv", "old\n");
      std::vector<std::string> arguments =
          program == TILESCAPE_BIN ? std::vector<std::string>{"-t", "-a", "random", "-k", "100000000"}
                                   : std::vector<std::string>{"--headless", "--steps", "1000000000", "--delay", "0.001"};
      arguments.insert(arguments.end(), {"--log", folder.path("log.csv")});
      RunningProgram running(program, arguments);
      // Under way once the temporary file is there (and, for tilescape, an episode has begun).
      if (program == TILESCAPE_BIN) {
        ASSERT_TRUE(running.readUntil("BEGINNING EPISODE: 2\n"));
      }
      for (int tries = 0; tries < 300 && folder.names().size() < 2; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_EQ(folder.names().size(), 2u);
      running.signal(number);
      const ProgramResult r = running.wait();
      EXPECT_EQ(r.signal, number);
      EXPECT_EQ(folder.read("log.csv"), "old\n");
      EXPECT_EQ(folder.names(), std::vector<std::string>{"log.csv"});
    }
  }
}
