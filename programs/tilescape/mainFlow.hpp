#pragma once
// One tilescape run: the layout, its environment, the display, the agent,
// the episodes and the averages, in the order the program promises.
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/display.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "programs/tilescape/options.hpp"

namespace mdplab::programs::tilescape {

using core::Action;
using core::ActionList;
using core::MaybeAction;
using gridworld::Grid;
using gridworld::State;
using gridworld::Tilescape;
using gridworld::TilescapeDisplay;
using gridworld::TilescapePtr;

class UnknownAgentType : public std::runtime_error {
 public:
  explicit UnknownAgentType(const std::string& name) : std::runtime_error("Unknown agent type: " + name) {}
};

class WindowUnavailable : public std::runtime_error {
 public:
  explicit WindowUnavailable(const std::string& reason)
      : std::runtime_error("cannot open a window: " + reason + "; use -t for text mode") {}
};

// The graphical side of a run, which the program supplies: the main flow
// itself has no window code.
struct Window {
  // The display in a window, for the cell size and speed of the options.
  std::function<std::unique_ptr<TilescapeDisplay>(const Options&, TilescapePtr)> openDisplay;
  // The move chosen at the keyboard of that window, in manual mode.
  std::function<MaybeAction(const State&, const Tilescape&)> readMove;
};

// Where manual moves come from without a window (-m -t).
struct TextMoves {
  std::istream* in = &std::cin;
  std::ostream* prompt = nullptr;  // where to ask for each move, if anywhere
};

// The text display with -t, the window otherwise.
std::unique_ptr<TilescapeDisplay> makeDisplay(const Options& options, TilescapePtr tilescape, const Window& window);

// Runs the program on parsed options and the layout they name (as
// parseCommandLine read it) and returns its exit status. Output goes
// to standard output. Errors propagate; a user who quits (or an operation
// not implemented) ends the run by ProgramEnd (programEnd.hpp). Ctrl-C in a
// quiet phase (value iteration's computation included) ends the process at
// once, with status 0. A --log file takes its place when the run ends well
// (ProgramEnd with status 0 included) or at Ctrl-C; otherwise the file it
// would replace stays as it was (EpisodeLogFile).
int runTilescape(Options options, Grid layout, const Window& window, TextMoves moves);

}  // namespace mdplab::programs::tilescape
