/*
 * Swaps the buffers behind std::cout and std::cerr in process-wide state: muting points standard
 * output at a discarding sink, and diverting points both streams at a caller's buffer, each saving
 * the buffers it replaced for its undo call.
 */
#include "mdplab/game/output.hpp"

#include <iostream>

namespace mdplab::game {

namespace {
WritableNull nullSink;
bool muted = false;
std::streambuf* savedStdout = nullptr;

bool diverted = false;
std::streambuf* OLD_STDOUT = nullptr;
std::streambuf* OLD_STDERR = nullptr;
}  // namespace

void mutePrint() {
  if (muted) return;
  muted = true;
  // Flushing first keeps text already buffered from vanishing into the sink.
  std::cout.flush();
  savedStdout = std::cout.rdbuf(&nullSink);
}

void unmutePrint() {
  if (!muted) return;
  muted = false;
  std::cout.rdbuf(savedStdout);
  savedStdout = nullptr;
}

void divertStandardStreams(std::streambuf* target) {
  std::cout.flush();
  std::cerr.flush();
  if (!diverted) {
    diverted = true;
    OLD_STDOUT = std::cout.rdbuf();
    OLD_STDERR = std::cerr.rdbuf();
  }
  std::cout.rdbuf(target);
  std::cerr.rdbuf(target);
}

void restoreStandardStreams() {
  if (!diverted) return;
  diverted = false;
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(OLD_STDOUT);
  std::cerr.rdbuf(OLD_STDERR);
  OLD_STDOUT = OLD_STDERR = nullptr;
}

}  // namespace mdplab::game
