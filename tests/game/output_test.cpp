#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <sstream>

#include "capturedStreams.hpp"
#include "mdplab/game/output.hpp"

TEST(WritableNull, DiscardsEverything) {
  framework::WritableNull sink;
  std::ostream out(&sink);
  out << "lost " << 42 << std::endl;
  EXPECT_TRUE(out.good());
  sink.write("also lost");
}

TEST(MutePrint, SilencesStandardOutputOnlyAndDoesNotNest) {
  CapturedStreams streams;
  std::cout << "before\n";
  framework::mutePrint();
  framework::mutePrint();
  std::cout << "muted\n";
  std::cerr << "errors still show\n";
  framework::unmutePrint();
  std::cout << "after\n";
  framework::unmutePrint();  // not muted: nothing happens
  std::cout << "still\n";
  EXPECT_EQ(streams.out(), "before\nafter\nstill\n");
  EXPECT_EQ(streams.err(), "errors still show\n");
  EXPECT_TRUE(streams.inForce());
}

TEST(StandardStreams, DivertBothAndRestoreTheFirstSaved) {
  CapturedStreams streams;
  std::ostringstream first;
  std::ostringstream second;
  framework::divertStandardStreams(first.rdbuf());
  std::cout << "out 1\n";
  std::cerr << "err 1\n";
  framework::divertStandardStreams(second.rdbuf());
  std::cout << "out 2\n";
  framework::restoreStandardStreams();
  framework::restoreStandardStreams();  // nothing diverted: nothing happens
  std::cout << "back\n";
  EXPECT_EQ(first.str(), "out 1\nerr 1\n");
  EXPECT_EQ(second.str(), "out 2\n");
  EXPECT_EQ(streams.out(), "back\n");
  EXPECT_TRUE(streams.inForce());
}
