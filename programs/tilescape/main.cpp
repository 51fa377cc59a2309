// tilescape: value iteration, Q-learning, a random agent or a person on noisy
// grid worlds. Parses the command line, wires the window in and runs the
// main flow.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/core/programEnd.hpp"
#include "mdplab/gridworld/display.hpp"
#include "mdplab/gridworld_ui/graphicsTilescapeDisplay.hpp"
#include "mdplab/gridworld_ui/userAction.hpp"
#include "mdplab/process/checkedOutput.hpp"
#include "mdplab/process/endNow.hpp"
#include "mdplab/tk/tk.hpp"
#include "programs/tilescape/mainFlow.hpp"
#include "programs/tilescape/options.hpp"

namespace {

namespace program = mdplab::programs::tilescape;
using mdplab::core::ActionList;
using mdplab::core::MaybeAction;
using mdplab::gridworld::State;
using mdplab::gridworld::Tilescape;
using mdplab::gridworld::TilescapeDisplay;
using mdplab::gridworld::TilescapePtr;

constexpr const char* kProgram = "tilescape";

// The window: the graphical display at the options' cell size and speed, and
// the arrow keys for manual mode.
program::Window window() {
  return {
      .openDisplay = [](const program::Options& options, TilescapePtr tilescape) -> std::unique_ptr<TilescapeDisplay> {
        return std::make_unique<mdplab::gridworld_ui::GraphicsTilescapeDisplay>(std::move(tilescape),
                                                                                options.gridSize, options.speed);
      },
      .readMove = [](const State& state, const Tilescape& tilescape) -> MaybeAction {
        return mdplab::gridworld_ui::getUserAction(state, [&tilescape](const State& s) -> const ActionList& {
          return tilescape.getPossibleActions(s);
        });
      },
  };
}

// The whole run; main checks the output it wrote.
int run(int argc, char** argv) {
  program::CommandLine commandLine;
  try {
    commandLine = program::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const program::UnknownAgentError& error) {
    std::cerr << error.what() << "\n" << kProgram << ": the agents are " << error.choices << "\n";
    return 1;
  } catch (const program::CommandLineError& error) {
    std::cerr << program::usageLine(kProgram) << "\n" << kProgram << ": error: " << error.what() << "\n";
    return 2;
  }
  if (commandLine.help) {
    std::cout << program::helpText(kProgram);
    return 0;
  }
  if (!commandLine.ignored.empty()) {
    std::cerr << kProgram << ": ignoring the words that are no options:";
    for (const std::string& word : commandLine.ignored) std::cerr << " '" << word << "'";
    std::cerr << "\n";
  }
  // A person typing moves is asked for each; piped moves are not.
  const program::TextMoves moves{&std::cin, isatty(STDIN_FILENO) == 1 ? &std::cerr : nullptr};
  try {
    return program::runTilescape(commandLine.options, std::move(*commandLine.layout), window(), moves);
  } catch (const mdplab::core::ProgramEnd& end) {
    // Every way of quitting (q, the end of the input, the close button, a
    // method not implemented) comes here.
    return end.status;
  } catch (const mdplab::tk::NoDisplay& error) {
    std::cout.flush();
    std::cerr << kProgram << ": " << program::WindowUnavailable(error.what()).what() << "\n";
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
  mdplab::process::CheckedOutput output(kProgram);
  // A lost X connection leaves nothing to unwind to: the process ends there.
  mdplab::tk::onConnectionLost([](const std::string& reason) {
    mdplab::process::endNow(1, std::string(kProgram) + ": lost the window: " + reason + "\n");
  });
  return output.finish(run(argc, argv));
}
