// tilescape: value iteration, Q-learning, a random agent or a person on noisy
// grid worlds. Parses the command line, wires the window in and runs the
// main flow.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "mainFlow.hpp"
#include "options.hpp"
#include "programEnd.hpp"

namespace {

constexpr const char* kProgram = "tilescape";

// The window: the one place that wires the graphical display in.
tilescape::Window window() {
  return {
      .openDisplay = [](const tilescape::Options&, tilescape::TilescapePtr)
          -> std::unique_ptr<tilescape::TilescapeDisplay> {
        throw tilescape::WindowUnavailable("the graphical display is not available");
      },
      .readMove = [](const tilescape::State&, const tilescape::Tilescape&) -> tilescape::MaybeAction {
        throw tilescape::WindowUnavailable("the graphical display is not available");
      },
  };
}

}  // namespace

int main(int argc, char** argv) {
  tilescape::CommandLine commandLine;
  try {
    commandLine = tilescape::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const tilescape::CommandLineError& error) {
    std::cerr << tilescape::usageLine(kProgram) << "\n" << kProgram << ": error: " << error.what() << "\n";
    return 2;
  }
  if (commandLine.help) {
    std::cout << tilescape::helpText(kProgram);
    return 0;
  }
  // A person typing moves is asked for each; piped moves are not.
  const tilescape::TextMoves moves{&std::cin, isatty(STDIN_FILENO) == 1 ? &std::cerr : nullptr};
  try {
    return tilescape::runTilescape(commandLine.options, window(), moves);
  } catch (const tilescape::ProgramEnd& end) {
    return end.status;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << kProgram << ": " << error.what() << "\n";
  } catch (...) {
    std::cout.flush();
    std::cerr << kProgram << ": unexpected error\n";
  }
  return 1;
}
