#pragma once
// The tilescape command line: typed options on getopt_long, their help
// listing, and the checks of values the parser itself cannot judge.
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mdplab/gridworld/cellGrid.hpp"

namespace mdplab::programs::tilescape {

struct Options {
  double discount = 0.9;
  double livingReward = 0.0;
  double noise = 0.2;
  double epsilon = 0.3;
  double learningRate = 0.5;
  int iters = 10;
  int episodes = 1;
  std::string grid = "BookGrid";
  int gridSize = 150;
  // Nothing once manual mode has cleared it.
  std::optional<std::string> agent = "random";
  bool textDisplay = false;
  bool pause = false;
  bool quiet = false;
  double speed = 1.0;
  bool manual = false;
  bool valueSteps = false;

  // For experiments; none of them changes a run they are not given to.
  std::optional<std::uint32_t> seed{};    // --seed: the generator's seed, else one from the system
  bool showSeed = false;                  // --show-seed: print the seed the run used
  std::optional<std::string> log{};       // --log: CSV of the episodes to this file, "-" for standard output
  std::optional<int> training{};          // --train: training episodes, else agents::kDefaultTrainingEpisodes
  std::optional<int> maxSteps{};          // --max-steps: an episode reaching it ends, truncated
  std::optional<double> tolerance{};      // --tolerance: planning stops once a sweep changes less
  double lambda = 0.9;                    // --lambda: the sarsalambda agent's trace decay
  int planningSteps = 10;                 // --planning-steps: the dynaq agent's planning updates per step
  int depth = 10000;                      // --depth: the most steps of one of the rtdp agent's trials

  friend bool operator==(const Options&, const Options&) = default;
};

// A bad command line; what() names the option and what was wrong with it.
class CommandLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An agent name that no agent has: "Unknown agent type: NAME", reported as a
// failed run rather than as a usage error, with the names there are.
class UnknownAgentError : public CommandLineError {
 public:
  UnknownAgentError(const std::string& name, std::string choices)
      : CommandLineError("Unknown agent type: " + name), choices(std::move(choices)) {}
  std::string choices;  // "random, value, ..."
};

// The largest cell size (-w): the widest layout's window stays some thousand
// pixels wide, well inside what an X window can hold.
inline constexpr int kLargestCellSize = 1000;

struct CommandLine {
  Options options;
  bool help = false;  // -h or --help: show helpText and end with status 0
  // The layout -g names, built in or read from its file while checking the
  // command line, and read nowhere else: the run plays on this one. Absent
  // with help.
  std::optional<gridworld::Grid> layout{};
  // The words that are no options, in their order: accepted and ignored.
  std::vector<std::string> ignored{};
};

// The agents of -a, in the order the help names them.
const std::vector<std::string_view>& agentNames();
bool isAgentName(std::string_view name);

// Parses the arguments after the program's name. Throws CommandLineError for
// an argument that is no option, an unknown or ambiguous option, a missing
// value, a value not of its option's type (no number is infinite or NaN), a
// value outside its option's range (as the help and the message say), an
// unknown agent (but in manual mode, which drops the agent), an unknown
// layout (that is no readable, valid layout file either: layoutFile.hpp), a
// cell size too large for the layout's window to fit X's 65535 pixels a
// side, or a --log that is the layout file: a run starts only on a whole,
// sound command line.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The rules that follow parsing, in order: manual mode clears every agent but
// "q" (saying so on `notices`); text or quiet mode switches pauses off;
// manual mode switches them on.
void applyModeRules(Options& options, std::ostream& notices);

std::string usageLine(std::string_view program);
// The usage line and every option with its value name and help text.
std::string helpText(std::string_view program);

}  // namespace mdplab::programs::tilescape
