// tilescape given what a careless or hostile user gives it: stray words,
// endless input, special files, windows too large for X. Each is refused
// with a message and a documented status, never a hang or a crash.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runProgram.hpp"

namespace {

const std::string kUsage = "usage: tilescape [options]\n";

std::string scratchPath(const std::string& name) {
  return testing::TempDir() + "badInput_" + std::to_string(getpid()) + "_" + name;
}

}  // namespace

// Positional arguments are accepted and ignored: the run and its transcript
// are those without them, and one line on standard error names them.
TEST(BadInputCli, WordsThatAreNoOptionsAreAcceptedAndIgnored) {
  const std::vector<std::string> run{"-t", "-n", "0", "-a", "value", "-k", "1", "--seed", "3"};
  const ProgramResult plain = runProgram(TILESCAPE_BIN, run);
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;
  struct Case {
    std::vector<std::string> arguments;
    std::string named;
  };
  const std::vector<Case> cases{
      {{"-t", "-n", "0", "extra", "words", "-a", "value", "-k", "1", "--seed", "3"}, "'extra' 'words'"},
      {{"-t", "-n", "0", "-a", "value", "-k", "1", "--seed", "3", "--", "-d", "5"}, "'-d' '5'"},
      {{"-", "-t", "-n", "0", "-a", "value", "-k", "1", "--seed", "3"}, "'-'"},
  };
  for (const auto& [arguments, named] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const ProgramResult r = runProgram(TILESCAPE_BIN, arguments);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.err, "tilescape: ignoring the words that are no options: " + named + "\n");
  }
}

TEST(BadInputCli, AMoveLineWithoutEndIsAnErrorNotMemoryWithoutBound) {
  // A megabyte without a line end stands for endless input such as /dev/zero.
  const ProgramResult r = runProgram(TILESCAPE_BIN, {"-t", "-m", "-q"}, std::string(1 << 20, 'x'));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "tilescape: a move line is longer than 4096 characters\n");
  // A line of 4096 characters is the longest still read (and asked again).
  const ProgramResult longest = runProgram(TILESCAPE_BIN, {"-t", "-m", "-q"}, std::string(4096, ' ') + "\nq\n");
  EXPECT_EQ(longest.exitStatus, 0) << longest.err;
}

TEST(BadInputCli, ALayoutThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string fifo = scratchPath("layout.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> paths{fifo, "/dev/null", "/dev/zero"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    // A FIFO without a writer would block its reader for ever: the run is ended after a generous bound.
    RunningProgram program(TILESCAPE_BIN, {"-t", "-g", path});
    const ProgramResult r = program.wait(std::chrono::seconds(20));
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.err, kUsage + "tilescape: error: " + path + ": cannot read: it is not a regular file\n");
  }
  std::filesystem::remove(fifo);
}

TEST(BadInputCli, ACellSizeWhoseWindowXCannotHoldIsRefusedForThatLayout) {
  const std::string tall = scratchPath("tall.txt");
  {
    std::ofstream out(tall);
    out << "S\n";
    for (int row = 1; row < 70; ++row) out << (row == 69 ? "1\n" : ".\n");
  }
  const ProgramResult r = runProgram(TILESCAPE_BIN, {"-g", tall, "-w", "1000"});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kUsage + "tilescape: error: option -w/--windowSize: 1000 pixels per cell make a window of 1500.0 by "
                            "71000.0 pixels for this 1 by 70 layout; X windows are at most 65535 pixels a side\n");
  // The same layout at a size that fits, and in text mode at any size, is no error of the command line.
  EXPECT_EQ(runProgram(TILESCAPE_BIN, {"-t", "-q", "-k", "-1", "-g", tall, "-w", "1000"}).exitStatus, 0);
  std::filesystem::remove(tall);
}
