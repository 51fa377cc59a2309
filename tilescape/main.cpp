// tilescape: value iteration, Q-learning, a random agent or a person on noisy
// grid worlds. Parses the command line and runs the main flow.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "mainFlow.hpp"
#include "options.hpp"
#include "programEnd.hpp"

int main(int argc, char** argv) {
  constexpr const char* program = "tilescape";
  tilescape::CommandLine commandLine;
  try {
    commandLine = tilescape::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const tilescape::CommandLineError& error) {
    std::cerr << tilescape::usageLine(program) << "\n" << program << ": error: " << error.what() << "\n";
    return 2;
  }
  if (commandLine.help) {
    std::cout << tilescape::helpText(program);
    return 0;
  }
  try {
    return tilescape::runTilescape(commandLine.options, std::cin);
  } catch (const tilescape::ProgramEnd& end) {
    return end.status;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << program << ": " << error.what() << "\n";
  } catch (...) {
    std::cout.flush();
    std::cerr << program << ": unexpected error\n";
  }
  return 1;
}
