/*
 * Tests the output helpers: a stream buffer that swallows every write, muting of standard output
 * alone, and diverting both standard streams into one buffer. CapturedStreams gathers what reaches
 * the real streams, and inForce checks that the helpers handed the streams back.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <sstream>

#include "capturedStreams.hpp"
#include "mdplab/game/output.hpp"

TEST(WritableNull, DiscardsEverything) {
  mdplab::game::WritableNull sink;
  std::ostream out(&sink);
  out << "lost " << 42 << std::endl;
  // Writing to the null buffer never sets a failure bit on the stream.
  EXPECT_TRUE(out.good());
  sink.write("also lost");
}

TEST(MutePrint, SilencesStandardOutputOnlyAndDoesNotNest) {
  CapturedStreams streams;
  std::cout << "before\n";
  mdplab::game::mutePrint();
  // A second mute is not counted, so the single unmute below is enough to restore output.
  mdplab::game::mutePrint();
  std::cout << "muted\n";
  std::cerr << "errors still show\n";
  mdplab::game::unmutePrint();
  std::cout << "after\n";
  mdplab::game::unmutePrint();  // not muted: nothing happens
  std::cout << "still\n";
  EXPECT_EQ(streams.out(), "before\nafter\nstill\n");
  EXPECT_EQ(streams.err(), "errors still show\n");
  EXPECT_TRUE(streams.inForce());
}

TEST(StandardStreams, DivertBothAndRestoreTheFirstSaved) {
  CapturedStreams streams;
  std::ostringstream first;
  std::ostringstream second;
  mdplab::game::divertStandardStreams(first.rdbuf());
  std::cout << "out 1\n";
  std::cerr << "err 1\n";
  // Diverting again keeps the buffers saved first, so a single restore goes back to the captured
  // streams, not to first.
  mdplab::game::divertStandardStreams(second.rdbuf());
  std::cout << "out 2\n";
  mdplab::game::restoreStandardStreams();
  mdplab::game::restoreStandardStreams();  // nothing diverted: nothing happens
  std::cout << "back\n";
  EXPECT_EQ(first.str(), "out 1\nerr 1\n");
  EXPECT_EQ(second.str(), "out 2\n");
  EXPECT_EQ(streams.out(), "back\n");
  EXPECT_TRUE(streams.inForce());
}
