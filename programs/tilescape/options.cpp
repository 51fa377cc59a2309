#include "programs/tilescape/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "mdplab/agents/learnerFactory.hpp"
#include "mdplab/agents/learningAgents.hpp"
#include "mdplab/agents/sarsaLambdaAgent.hpp"
#include "mdplab/core/mdp.hpp"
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

// The values a number option takes beyond its type's, checked once parsing
// is done. A value outside is refused as "invalid NOUN VALUE (it must be
// RULE)"; "%least" and "%most" in the rule (and in the option's help) stand
// for the bounds.
struct Range {
  const char* noun;
  double least;
  double most;
  bool leastExcluded;  // "greater than" the least
  const char* rule;

  bool admits(double value) const { return (leastExcluded ? value > least : value >= least) && value <= most; }
};

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

constexpr Range between(double least, double most, const char* rule = "between %least and %most") {
  return {"value", least, most, false, rule};
}
constexpr Range atLeast(double least, const char* noun) { return {noun, least, kUnbounded, false, "%least or more"}; }
constexpr Range above(double least, const char* noun) { return {noun, least, kUnbounded, true, "greater than %least"}; }

constexpr Range kZeroToOne = between(0, 1);

struct OptionDefinition {
  int shortName;  // the letter, or kLongOnly + n for a long option alone
  const char* longName;
  Field field;
  const char* valueName;  // nullptr for a flag
  std::string help;       // "%default" stands for the default's text form, "%least" and "%most" as in Range
  std::optional<Range> range{};
};

const std::array<OptionDefinition, 25> kOptions{{
    {'d', "discount", &Options::discount, "DISCOUNT", "Discount on future (default %default)", kZeroToOne},
    {'r', "livingReward", &Options::livingReward, "R", "Reward for living for a time step (default %default)",
     between(-core::kLargestReward, core::kLargestReward, "from %least to %most")},
    {'n', "noise", &Options::noise, "P", "How often action results in unintended direction (default %default)",
     kZeroToOne},
    {'e', "epsilon", &Options::epsilon, "E", "Chance of taking a random action in q-learning (default %default)",
     kZeroToOne},
    {'l', "learningRate", &Options::learningRate, "P", "TD learning rate (default %default)", kZeroToOne},
    {'i', "iterations", &Options::iters, "K", "Number of rounds of value iteration (default %default)"},
    // "epsiodes" printed as users' transcripts and scripts know it: kept as it is on purpose.
    {'k', "episodes", &Options::episodes, "K", "Number of epsiodes of the MDP to run (default %default)"},
    // Four of the six layouts, printed as users' transcripts and scripts know it: kept as it is on purpose.
    {'g', "grid", &Options::grid, "G",
     "Grid to use (case sensitive; options are BookGrid, BridgeGrid, CliffGrid, MazeGrid, default %default)"},
    {'w', "windowSize", &Options::gridSize, "X",
     "Request a window width of X pixels *per grid cell* (default %default)",
     between(1, kLargestCellSize, "from %least to %most pixels")},
    // Three of the five agents, printed as users' transcripts and scripts know it: kept as it is on purpose.
    {'a', "agent", &Options::agent, "A", "Agent type (options are 'random', 'value' and 'q', default %default)"},
    {'t', "text", &Options::textDisplay, nullptr, "Use text-only ASCII display"},
    {'p', "pause", &Options::pause, nullptr, "Pause GUI after each time step when running the MDP"},
    {'q', "quiet", &Options::quiet, nullptr, "Skip display of any learning episodes"},
    {'s', "speed", &Options::speed, "S",
     "Speed of animation, S > 1.0 is faster, 0.0 < S < 1.0 is slower (default %default)", above(0, "speed")},
    {'m', "manual", &Options::manual, nullptr, "Manually control agent"},
    {'v', "valueSteps", &Options::valueSteps, nullptr, "Display each step of value iteration"},
    {kLongOnly + 0, "seed", &Options::seed, "N",
     "Seed the random generator with N (0 to 4294967295): the same seed and options replay a run exactly"},
    {kLongOnly + 1, "show-seed", &Options::showSeed, nullptr, "Print the seed the run used, given or drawn"},
    {kLongOnly + 2, "log", &Options::log, "FILE",
     "Write one CSV row per episode to FILE ('-' for standard output, where -q then leaves only the log)"},
    // Absent, the learners train for their own default.
    {kLongOnly + 3, "train", &Options::training, "N",
     "Number of training episodes of the q agent (default " + std::to_string(agents::kDefaultTrainingEpisodes) + ")",
     atLeast(0, "number of episodes")},
    {kLongOnly + 4, "max-steps", &Options::maxSteps, "N", "End an episode after N steps, counted as truncated",
     atLeast(1, "number of steps")},
    {kLongOnly + 5, "tolerance", &Options::tolerance, "E",
     "Stop value iteration once a sweep changes no value by E or more (at most -i iterations)",
     above(0, "tolerance")},
    {kLongOnly + 6, "lambda", &Options::lambda, "L",
     "Trace decay of the sarsalambda agent, between %least and %most (default %default). The learners besides q: "
     "sarsa, expectedsarsa, doubleq, sarsalambda, montecarlo and dynaq",
     between(agents::kLeastTraceDecay, agents::kMostTraceDecay)},
    {kLongOnly + 7, "planning-steps", &Options::planningSteps, "N",
     "Planning updates per real step of the dynaq agent, %least or more (default %default)",
     atLeast(0, "number of steps")},
    {kLongOnly + 8, "depth", &Options::depth, "N",
     "Most steps of a trial of the rtdp agent, %least or more (default %default). rtdp (real-time dynamic "
     "programming) runs -i trials, or with --tolerance E at most -i, labelling states solved within E, until the "
     "start state is solved",
     atLeast(1, "number of steps")},
}};

// The ranges in the order they are checked, before the layout and after it:
// of several faults, a command line is told the first in this order.
constexpr std::array<std::string_view, 6> kRangesBeforeLayout{"train", "max-steps", "lambda", "planning-steps",
                                                              "tolerance", "depth"};
constexpr std::array<std::string_view, 7> kRangesAfterLayout{"speed",   "discount",     "livingReward", "noise",
                                                             "epsilon", "learningRate", "windowSize"};

bool isLongOnly(const OptionDefinition& option) { return option.shortName >= kLongOnly; }

const OptionDefinition* findShort(int shortName) {
  for (const auto& option : kOptions)
    if (option.shortName == shortName) return &option;
  return nullptr;
}

template <class T>
constexpr bool kIsOptional = false;
template <class T>
constexpr bool kIsOptional<std::optional<T>> = true;

template <class T>
std::string textOf(const T& value) {
  if constexpr (std::is_same_v<T, double>) return core::formatDouble(value);
  else if constexpr (std::is_same_v<T, bool>) return value ? "true" : "false";
  else if constexpr (std::is_arithmetic_v<T>) return std::to_string(value);
  else return value;
}

// An option's value in the options, as the help and the messages print it;
// "" when it is absent.
std::string valueText(const Options& options, const Field& field) {
  return std::visit(
      [&](auto member) -> std::string {
        const auto& value = options.*member;
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (kIsOptional<T>) return value ? textOf(*value) : "";
        else return textOf(value);
      },
      field);
}

// An option's value as a number to hold against its range; nothing when it
// is absent or no number.
std::optional<double> numberIn(const Options& options, const Field& field) {
  return std::visit(
      [&](auto member) -> std::optional<double> {
        const auto& value = options.*member;
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, int>) return value;
        else if constexpr (std::is_same_v<T, std::optional<double>> || std::is_same_v<T, std::optional<int>>) {
          if (value) return *value;
        }
        return std::nullopt;
      },
      field);
}

// A bound as people write it: 0, 1000, 1e+100.
std::string boundText(double bound) {
  if (bound == std::trunc(bound) && std::abs(bound) < 1e16) return std::to_string(static_cast<long long>(bound));
  return core::formatDouble(bound);
}

// The text with every marker in it replaced.
std::string replaced(std::string text, std::string_view marker, const std::string& by) {
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + by.size()))
    text.replace(at, marker.size(), by);
  return text;
}

std::string withBounds(std::string text, const std::optional<Range>& range) {
  if (!range) return text;
  return replaced(replaced(std::move(text), "%least", boundText(range->least)), "%most", boundText(range->most));
}

std::string helpOf(const OptionDefinition& option) {
  return withBounds(replaced(option.help, "%default", valueText(Options{}, option.field)), option.range);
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

// "a, b, c".
template <class Names>
std::string listed(const Names& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

// Values outside their meaning would hang a run or print nonsense: each is
// refused naming the option and the values it takes.
void checkRange(const Options& options, const OptionDefinition& option) {
  const auto value = numberIn(options, option.field);
  if (!value || option.range->admits(*value)) return;
  const std::string name = isLongOnly(option) ? std::string("--") + option.longName
                                              : "-" + std::string(1, static_cast<char>(option.shortName)) + "/--" +
                                                    option.longName;
  throw CommandLineError("option " + name + ": invalid " + option.range->noun + " " +
                         valueText(options, option.field) + " (it must be " +
                         withBounds(option.range->rule, option.range) + ")");
}

// The ranges of the options named, in that order.
template <std::size_t N>
void checkRanges(const Options& options, const std::array<std::string_view, N>& names) {
  for (const std::string_view name : names) checkRange(options, *findLong(name));
}

// The two lists name each option with a range once, and nothing else: a
// range given in the table but named in neither would go unchecked.
void checkEveryRangeIsNamedOnce() {
  std::size_t ranges = 0;
  for (const auto& option : kOptions) {
    if (!option.range) continue;
    ++ranges;
    const std::string_view name = option.longName;
    if (std::count(kRangesBeforeLayout.begin(), kRangesBeforeLayout.end(), name) +
            std::count(kRangesAfterLayout.begin(), kRangesAfterLayout.end(), name) != 1)
      throw std::logic_error("the range of --" + std::string(name) + " is not checked once");
  }
  if (ranges != kRangesBeforeLayout.size() + kRangesAfterLayout.size())
    throw std::logic_error("the lists of ranges name an option without one");
}

// The layout of the options: a built-in one or a file's, read here once.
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

// The checks that need the whole value, not only its type, and the layout
// they read. Everything a run could refuse is refused here, before the run
// opens its log for writing.
Grid validate(const Options& options) {
  checkEveryRangeIsNamedOnce();
  checkRanges(options, kRangesBeforeLayout);
  Grid grid = checkedLayout(options);
  checkRanges(options, kRangesAfterLayout);
  // Manual mode drops every agent but q without looking at it (applyModeRules).
  if (options.agent && !options.manual && !isAgentName(*options.agent))
    throw UnknownAgentError(*options.agent, listed(agentNames()));
  checkLogIsNotTheLayout(options);
  checkWindowFits(options, grid);
  return grid;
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
  for (auto word = static_cast<std::size_t>(optind); word < words.size(); ++word) result.ignored.push_back(argv[word]);
  result.layout = validate(result.options);
  return result;
}

const std::vector<std::string_view>& agentNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all{"random", "value", "asynchvalue", "priosweepvalue"};
    for (const auto& [name, kind] : agents::kLearnerNames) all.push_back(name);
    all.push_back("rtdp");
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
