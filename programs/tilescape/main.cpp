// tilescape: value iteration, Q-learning, a random agent or a person on noisy
// grid worlds. Parses the command line, wires the window in and runs the
// main flow.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "mdplab/framework/checkedOutput.hpp"
#include "mdplab/gridworld_ui/graphicsTilescapeDisplay.hpp"
#include "mdplab/gridworld/mainFlow.hpp"
#include "mdplab/gridworld/options.hpp"
#include "mdplab/gridworld/programEnd.hpp"
#include "mdplab/tk/tk.hpp"
#include "mdplab/gridworld_ui/userAction.hpp"

namespace {

constexpr const char* kProgram = "tilescape";

// The window: the graphical display at the options' cell size and speed, and
// the arrow keys for manual mode.
tilescape::Window window() {
  using namespace tilescape;
  return {
      .openDisplay = [](const Options& options, TilescapePtr tilescape) -> std::unique_ptr<TilescapeDisplay> {
        return std::make_unique<GraphicsTilescapeDisplay>(std::move(tilescape), options.gridSize, options.speed);
      },
      .readMove = [](const State& state, const Tilescape& tilescape) -> MaybeAction {
        return getUserAction(state, [&tilescape](const State& s) -> const ActionList& {
          return tilescape.getPossibleActions(s);
        });
      },
  };
}

// The whole run; main checks the output it wrote.
int run(int argc, char** argv) {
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
    // Every way of quitting (q, the end of the input, the close button, a
    // method not implemented) comes here.
    return end.status;
  } catch (const tk::NoDisplay& error) {
    std::cout.flush();
    std::cerr << kProgram << ": " << tilescape::WindowUnavailable(error.what()).what() << "\n";
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << kProgram << ": " << error.what() << "\n";
  } catch (...) {
    std::cout.flush();
    std::cerr << kProgram << ": unexpected error\n";
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  framework::CheckedOutput output(kProgram);
  tk::setProgramName(kProgram);
  return output.finish(run(argc, argv));
}
