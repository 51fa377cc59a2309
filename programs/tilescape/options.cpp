#include "programs/tilescape/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

#include "mdplab/agents/learnerFactory.hpp"
#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/core/parseWhole.hpp"
#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/display.hpp"
#include "mdplab/gridworld/layoutFile.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::programs::tilescape {

using gridworld::Grid;
using gridworld::Tilescape;
using gridworld::readLayoutFile;
using gridworld::layoutNames;
using gridworld::makeLayout;
using gridworld::pathExists;

namespace {

using Field = std::variant<double Options::*, int Options::*, std::string Options::*,
                           std::optional<std::string> Options::*, bool Options::*, std::optional<int> Options::*,
                           std::optional<double> Options::*, std::optional<std::uint32_t> Options::*>;

// getopt_long's code of an option that has no short name.
constexpr int kLongOnly = 256;

struct OptionDefinition {
  int shortName;  // the letter, or kLongOnly + n for a long option alone
  const char* longName;
  Field field;
  const char* valueName;  // nullptr for a flag
  const char* help;       // "%default" stands for the default's text form
};

const std::array<OptionDefinition, 24> kOptions{{
    {'d', "discount", &Options::discount, "DISCOUNT", "Discount on future (default %default)"},
    {'r', "livingReward", &Options::livingReward, "R", "Reward for living for a time step (default %default)"},
    {'n', "noise", &Options::noise, "P", "How often action results in unintended direction (default %default)"},
    {'e', "epsilon", &Options::epsilon, "E", "Chance of taking a random action in q-learning (default %default)"},
    {'l', "learningRate", &Options::learningRate, "P", "TD learning rate (default %default)"},
    {'i', "iterations", &Options::iters, "K", "Number of rounds of value iteration (default %default)"},
    // "epsiodes" printed as users' transcripts and scripts know it: kept as it is on purpose.
    {'k', "episodes", &Options::episodes, "K", "Number of epsiodes of the MDP to run (default %default)"},
    // Four of the six layouts, printed as users' transcripts and scripts know it: kept as it is on purpose.
    {'g', "grid", &Options::grid, "G",
     "Grid to use (case sensitive; options are BookGrid, BridgeGrid, CliffGrid, MazeGrid, default %default)"},
    {'w', "windowSize", &Options::gridSize, "X",
     "Request a window width of X pixels *per grid cell* (default %default)"},
    // Three of the five agents, printed as users' transcripts and scripts know it: kept as it is on purpose.
    {'a', "agent", &Options::agent, "A", "Agent type (options are 'random', 'value' and 'q', default %default)"},
    {'t', "text", &Options::textDisplay, nullptr, "Use text-only ASCII display"},
    {'p', "pause", &Options::pause, nullptr, "Pause GUI after each time step when running the MDP"},
    {'q', "quiet", &Options::quiet, nullptr, "Skip display of any learning episodes"},
    {'s', "speed", &Options::speed, "S",
     "Speed of animation, S > 1.0 is faster, 0.0 < S < 1.0 is slower (default %default)"},
    {'m', "manual", &Options::manual, nullptr, "Manually control agent"},
    {'v', "valueSteps", &Options::valueSteps, nullptr, "Display each step of value iteration"},
    {kLongOnly + 0, "seed", &Options::seed, "N",
     "Seed the random generator with N (0 to 4294967295): the same seed and options replay a run exactly"},
    {kLongOnly + 1, "show-seed", &Options::showSeed, nullptr, "Print the seed the run used, given or drawn"},
    {kLongOnly + 2, "log", &Options::log, "FILE",
     "Write one CSV row per episode to FILE ('-' for standard output, where -q then leaves only the log)"},
    // The default printed is agents::kDefaultTrainingEpisodes (asserted below).
    {kLongOnly + 3, "train", &Options::training, "N", "Number of training episodes of the q agent (default 100)"},
    {kLongOnly + 4, "max-steps", &Options::maxSteps, "N", "End an episode after N steps, counted as truncated"},
    {kLongOnly + 5, "tolerance", &Options::tolerance, "E",
     "Stop value iteration once a sweep changes no value by E or more (at most -i iterations)"},
    {kLongOnly + 6, "lambda", &Options::lambda, "L",
     "Trace decay of the sarsalambda agent, between 0 and 1 (default %default). The learners besides q: sarsa, "
     "expectedsarsa, doubleq, sarsalambda, montecarlo and dynaq"},
    {kLongOnly + 7, "planning-steps", &Options::planningSteps, "N",
     "Planning updates per real step of the dynaq agent, 0 or more (default %default)"},
}};

static_assert(agents::kDefaultTrainingEpisodes == 100, "--train's help prints the default as 100");

bool isLongOnly(const OptionDefinition& option) { return option.shortName >= kLongOnly; }

const OptionDefinition* findShort(int shortName) {
  for (const auto& option : kOptions)
    if (option.shortName == shortName) return &option;
  return nullptr;
}

std::string defaultText(const OptionDefinition& option) {
  const Options defaults;
  return std::visit(
      [&](auto member) -> std::string {
        using T = std::remove_cvref_t<decltype(defaults.*member)>;
        const T& value = defaults.*member;
        if constexpr (std::is_same_v<T, double>) return core::formatDouble(value);
        else if constexpr (std::is_same_v<T, int>) return std::to_string(value);
        else if constexpr (std::is_same_v<T, std::string>) return value;
        else if constexpr (std::is_same_v<T, std::optional<std::string>>) return value.value_or("");
        else if constexpr (std::is_same_v<T, bool>) return value ? "true" : "false";
        else return "";  // the experiment options: absent by default
      },
      option.field);
}

std::string helpOf(const OptionDefinition& option) {
  std::string text = option.help;
  constexpr std::string_view marker = "%default";
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
    text.replace(at, marker.size(), defaultText(option));
  return text;
}

// Decimal numbers with an optional sign and exponent; not the inf and nan
// that from_chars reads as well.
std::optional<double> readDouble(std::string_view text) {
  if (text.find_first_not_of("0123456789.eE+-") != std::string_view::npos) return std::nullopt;
  return core::parseWhole<double>(text, core::PlusSign::accepted);
}

void store(Options& options, const OptionDefinition& option, const char* value, const std::string& name) {
  std::visit(
      [&](auto member) {
        using T = std::remove_cvref_t<decltype(options.*member)>;
        if constexpr (std::is_same_v<T, bool>) {
          options.*member = true;
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::optional<double>>) {
          const auto number = readDouble(value);
          if (!number) throw CommandLineError("option " + name + ": invalid floating-point value: '" + value + "'");
          options.*member = *number;
        } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::optional<int>>) {
          const auto number = core::parseWhole<int>(value, core::PlusSign::accepted);
          if (!number) throw CommandLineError("option " + name + ": invalid integer value: '" + value + "'");
          options.*member = *number;
        } else if constexpr (std::is_same_v<T, std::optional<std::uint32_t>>) {
          const auto number = core::parseWhole<std::uint32_t>(value, core::PlusSign::accepted);
          if (!number)
            throw CommandLineError("option " + name + ": invalid seed: '" + value +
                                   "' (it must be a whole number from 0 to 4294967295)");
          options.*member = *number;
        } else {
          options.*member = std::string(value);
        }
      },
      option.field);
}

// The long options an abbreviation could stand for.
std::vector<std::string> longNamesStartingWith(std::string_view prefix) {
  std::vector<std::string> names;
  if (std::string_view("help").starts_with(prefix)) names.emplace_back("--help");
  for (const auto& option : kOptions)
    if (std::string_view(option.longName).starts_with(prefix)) names.push_back("--" + std::string(option.longName));
  return names;
}

// The long options added for experiments share first letters with older
// ones (--seed and --speed, --train and --text, --max-steps and --manual).
// An abbreviation that fits exactly one option with a short name keeps
// meaning that option; the others need letters enough to be told apart.
std::string withOlderAbbreviation(const std::string& word) {
  const std::size_t nameEnd = std::min(word.find('='), word.size());
  const std::string_view name = std::string_view(word).substr(2, nameEnd - 2);
  const OptionDefinition* only = nullptr;
  int fits = std::string_view("help").starts_with(name) ? 1 : 0;
  for (const auto& option : kOptions) {
    if (name == option.longName) return word;
    if (!isLongOnly(option) && std::string_view(option.longName).starts_with(name)) {
      only = &option;
      ++fits;
    }
  }
  if (fits != 1 || !only || name.empty()) return word;
  return "--" + std::string(only->longName) + word.substr(nameEnd);
}

const OptionDefinition* findLong(std::string_view name) {
  for (const auto& option : kOptions)
    if (name == option.longName) return &option;
  return nullptr;
}

// Applies withOlderAbbreviation to every long option before "--", stepping
// over the values given in the next word.
void expandOlderAbbreviations(std::vector<std::string>& words) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string& word = words[i];
    if (word == "--") return;
    if (word.starts_with("--")) {
      word = withOlderAbbreviation(word);
      const OptionDefinition* option = findLong(std::string_view(word).substr(2));
      if (option && option->valueName) ++i;  // "--name value"; "--name=value" is no exact name
    } else if (word.size() > 1 && word[0] == '-') {
      for (std::size_t j = 1; j < word.size(); ++j) {
        const OptionDefinition* option = findShort(static_cast<unsigned char>(word[j]));
        if (option && option->valueName) {
          if (j + 1 == word.size()) ++i;
          break;
        }
      }
    }
  }
}

// The error for an argument getopt_long refused with '?'.
CommandLineError refused(int shortName, std::string_view argument) {
  if (shortName == 0) {  // a long option that is unknown or ambiguous
    const std::string_view name = argument.substr(0, argument.find('='));
    const auto candidates = longNamesStartingWith(name.substr(2));
    if (candidates.size() < 2) return CommandLineError("no such option: " + std::string(name));
    std::string list;
    for (const auto& candidate : candidates) list += (list.empty() ? "" : ", ") + candidate;
    return CommandLineError("ambiguous option: " + std::string(name) + " (could be " + list + ")");
  }
  // A known short name here means a flag's long form given a value.
  if (shortName == 'h') return CommandLineError("option --help: takes no value");
  if (const OptionDefinition* option = findShort(shortName))
    return CommandLineError("option --" + std::string(option->longName) + ": takes no value");
  return CommandLineError("no such option: -" + std::string(1, static_cast<char>(shortName)));
}

// Values outside their meaning would hang a run or print nonsense: each is
// refused naming the option and the values it takes.
void checkRanges(const Options& options) {
  const auto refuse = [](const char* option, const std::string& value, const std::string& range) {
    throw CommandLineError(std::string("option ") + option + ": invalid value " + value + " (it must be " + range + ")");
  };
  const auto within = [&](const char* option, double value, double low, double high, const char* range) {
    if (!(value >= low && value <= high)) refuse(option, core::formatDouble(value), range);
  };
  const double huge = std::numeric_limits<double>::max();
  within("-d/--discount", options.discount, 0, 1, "between 0 and 1");
  within("-r/--livingReward", options.livingReward, -Tilescape::kLargestLivingReward, Tilescape::kLargestLivingReward,
         "from -1e+100 to 1e+100");
  within("-n/--noise", options.noise, 0, 1, "between 0 and 1");
  within("-e/--epsilon", options.epsilon, 0, 1, "between 0 and 1");
  within("-l/--learningRate", options.learningRate, 0, 1, "between 0 and 1");
  within("-s/--speed", options.speed, 0, huge, "a finite number greater than 0");
  if (options.gridSize < 1 || options.gridSize > kLargestCellSize)
    refuse("-w/--windowSize", std::to_string(options.gridSize),
           "from 1 to " + std::to_string(kLargestCellSize) + " pixels");
}

// "a, b, c".
template <class Names>
std::string listed(const Names& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

// The experiment options' ranges.
void validateExperiments(const Options& options) {
  if (options.training && *options.training < 0)
    throw CommandLineError("option --train: invalid number of episodes " + std::to_string(*options.training) +
                           " (it must be 0 or more)");
  if (options.maxSteps && *options.maxSteps < 1)
    throw CommandLineError("option --max-steps: invalid number of steps " + std::to_string(*options.maxSteps) +
                           " (it must be 1 or more)");
  if (!(options.lambda >= 0 && options.lambda <= 1))
    throw CommandLineError("option --lambda: invalid value " + core::formatDouble(options.lambda) +
                           " (it must be between 0 and 1)");
  if (options.planningSteps < 0)
    throw CommandLineError("option --planning-steps: invalid number of steps " + std::to_string(options.planningSteps) +
                           " (it must be 0 or more)");
  if (options.tolerance && !(*options.tolerance > 0))
    throw CommandLineError("option --tolerance: invalid tolerance " + core::formatDouble(*options.tolerance) +
                           " (it must be greater than 0)");
}

// The layout of the options, read to check it: a built-in one or a file's.
Grid checkedLayout(const Options& options) {
  if (const auto layout = makeLayout(options.grid)) return layout->grid();
  // A name that is no built-in layout may name a layout file.
  if (pathExists(options.grid)) {
    auto read = readLayoutFile(options.grid);
    if (auto* error = std::get_if<gridworld::LayoutError>(&read)) throw CommandLineError(error->toString());
    return std::get<Grid>(std::move(read));
  }
  throw CommandLineError("option -g/--grid: unknown layout '" + options.grid + "' (choose from " +
                         listed(layoutNames()) + ")");
}

// A log written over the layout file would leave the run nothing to read.
void checkLogIsNotTheLayout(const Options& options) {
  if (!options.log || *options.log == "-" || makeLayout(options.grid)) return;
  std::error_code error;
  if (std::filesystem::equivalent(*options.log, options.grid, error))
    throw CommandLineError("option --log: '" + *options.log + "' is the layout file of -g/--grid");
}

// A window side beyond what X can hold would wrap around.
void checkWindowFits(const Options& options, const Grid& grid) {
  if (options.textDisplay) return;
  const auto [width, height] = gridworld::windowSizeFor(grid.width, grid.height, options.gridSize);
  if (width > gridworld::kLargestWindowSide || height > gridworld::kLargestWindowSide)
    throw CommandLineError("option -w/--windowSize: " + std::to_string(options.gridSize) +
                           " pixels per cell make a window of " + core::formatDouble(width) + " by " +
                           core::formatDouble(height) + " pixels for this " + std::to_string(grid.width) + " by " +
                           std::to_string(grid.height) + " layout; X windows are at most 65535 pixels a side");
}

// The checks that need the whole value, not only its type. Everything a run
// could refuse is refused here, before the run opens its log for writing.
void validate(const Options& options) {
  validateExperiments(options);
  const Grid grid = checkedLayout(options);
  if (!(options.speed > 0))
    throw CommandLineError("option -s/--speed: invalid speed " + core::formatDouble(options.speed) +
                           " (it must be greater than 0)");
  checkRanges(options);
  // Manual mode drops every agent but q without looking at it (applyModeRules).
  if (options.agent && !options.manual && !isAgentName(*options.agent))
    throw CommandLineError("option -a/--agent: unknown agent '" + *options.agent + "' (choose from " +
                           listed(agentNames()) + ")");
  checkLogIsNotTheLayout(options);
  checkWindowFits(options, grid);
}

// Words of text on lines of at most width characters, later lines indented.
std::string wrapWords(std::string_view text, std::size_t width, std::size_t indentBy) {
  std::string out;
  std::size_t lineLength = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    if (lineLength > 0 && lineLength + 1 + word.size() > width) {
      out += "\n" + std::string(indentBy, ' ');
      lineLength = 0;
    } else if (lineLength > 0) {
      out += ' ';
      ++lineLength;
    }
    out += word;
    lineLength += word.size();
    start = end + 1;
  }
  return out;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{"tilescape"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  expandOlderAbbreviations(words);
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::string shortOptions = ":h";
  std::vector<option> longOptions{{"help", no_argument, nullptr, 'h'}};
  for (const auto& option : kOptions) {
    if (!isLongOnly(option)) shortOptions += static_cast<char>(option.shortName);
    if (!isLongOnly(option) && option.valueName) shortOptions += ':';
    longOptions.push_back({option.longName, option.valueName ? required_argument : no_argument, nullptr, option.shortName});
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  CommandLine result;
  optind = 0;  // start afresh: getopt keeps its place in globals
  opterr = 0;  // errors are reported here, with the usage line
  for (;;) {
    int longIndex = -1;
    const int c = getopt_long(static_cast<int>(words.size()), argv.data(), shortOptions.c_str(), longOptions.data(),
                              &longIndex);
    if (c == -1) break;
    const std::string_view lastArgument = argv[optind - 1];
    if (c == 'h') {
      result.help = true;
      return result;
    }
    if (c == '?') throw refused(optopt, lastArgument);
    const OptionDefinition* option = findShort(c == ':' ? optopt : c);
    const bool spelledLong = longIndex >= 0 || (c == ':' && lastArgument.starts_with("--"));
    const std::string name = spelledLong || isLongOnly(*option) ? "--" + std::string(option->longName)
                                                                 : "-" + std::string(1, static_cast<char>(option->shortName));
    if (c == ':') throw CommandLineError("option " + name + ": requires a value");
    store(result.options, *option, optarg, name);
  }
  // getopt_long has moved the words that are no options after the options.
  if (optind < static_cast<int>(words.size()))
    throw CommandLineError("unexpected argument '" + std::string(argv[static_cast<std::size_t>(optind)]) + "'");
  validate(result.options);
  return result;
}

const std::vector<std::string_view>& agentNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all{"random", "value", "asynchvalue", "priosweepvalue"};
    for (const auto& [name, kind] : agents::kLearnerNames) all.push_back(name);
    return all;
  }();
  return names;
}

bool isAgentName(std::string_view name) {
  return std::find(agentNames().begin(), agentNames().end(), name) != agentNames().end();
}

void applyModeRules(Options& options, std::ostream& notices) {
  if (options.manual && options.agent != "q") {
    notices << "## Disabling Agents in Manual Mode (-m) ##\n";
    options.agent.reset();
  }
  if (options.textDisplay || options.quiet) options.pause = false;
  if (options.manual) options.pause = true;
}

std::string usageLine(std::string_view program) { return "usage: " + std::string(program) + " [options]"; }

std::string helpText(std::string_view program) {
  constexpr std::size_t column = 29;
  constexpr std::size_t width = 79;
  auto entry = [&](std::string left, std::string_view help) {
    left = "  " + left;
    left += left.size() + 2 <= column ? std::string(column - left.size(), ' ') : "\n" + std::string(column, ' ');
    return left + wrapWords(help, width - column, column) + "\n";
  };
  std::string text = usageLine(program) + "\n\noptions:\n";
  text += entry("-h, --help", "show this help message and exit");
  for (const auto& option : kOptions) {
    std::string left = isLongOnly(option) ? "    --" + std::string(option.longName)
                                          : "-" + std::string(1, static_cast<char>(option.shortName)) + ", --" +
                                                option.longName;
    if (option.valueName) left += "=" + std::string(option.valueName);
    text += entry(left, helpOf(option));
  }
  return text;
}

}  // namespace mdplab::programs::tilescape
