#pragma once
// One tilescape run: the layout, its environment, the display, the agent,
// the episodes and the averages, in the order the program promises.
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>

#include "options.hpp"
#include "tilescape.hpp"

namespace tilescape {

class UnknownAgentType : public std::runtime_error {
 public:
  explicit UnknownAgentType(const std::string& name) : std::runtime_error("Unknown agent type: " + name) {}
};

class WindowUnavailable : public std::runtime_error {
 public:
  explicit WindowUnavailable(const std::string& reason)
      : std::runtime_error("cannot open a window: " + reason + "; use -t for text mode") {}
};

// The text display with -t, the window otherwise.
std::unique_ptr<TilescapeDisplay> makeDisplay(const Options& options, TilescapePtr tilescape);

// Runs the program on parsed options and returns its exit status. Output goes
// to standard output; with -m -t the moves are read from `moves`. Errors
// propagate; a user who quits ends it by ProgramEnd (programEnd.hpp).
int runTilescape(Options options, std::istream& moves);

}  // namespace tilescape
