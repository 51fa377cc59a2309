#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "mdplab/gridworld/layoutFile.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "programs/tilescape/options.hpp"

using namespace mdplab::programs::tilescape;

namespace {

Options parse(const std::vector<std::string>& arguments) {
  const CommandLine commandLine = parseCommandLine(arguments);
  EXPECT_FALSE(commandLine.help);
  return commandLine.options;
}

std::string errorOf(const std::vector<std::string>& arguments) {
  try {
    parseCommandLine(arguments);
  } catch (const CommandLineError& error) {
    return error.what();
  }
  return "(no error)";
}

// A layout file for as long as the test needs it.
class LayoutFile {
 public:
  explicit LayoutFile(const std::string& text)
      : path_(std::filesystem::temp_directory_path() /
              ("options_test_" + std::to_string(getpid()) + "_" + std::to_string(++made_) + ".txt")) {
    std::ofstream(path_) << text;
  }
  ~LayoutFile() { std::filesystem::remove(path_); }
  LayoutFile(const LayoutFile&) = delete;
  LayoutFile& operator=(const LayoutFile&) = delete;
  std::string path() const { return path_.string(); }

 private:
  static inline int made_ = 0;
  std::filesystem::path path_;
};

}  // namespace

TEST(CommandLine, Defaults) {
  const Options o = parse({});
  EXPECT_EQ(o.discount, 0.9);
  EXPECT_EQ(o.livingReward, 0.0);
  EXPECT_EQ(o.noise, 0.2);
  EXPECT_EQ(o.epsilon, 0.3);
  EXPECT_EQ(o.learningRate, 0.5);
  EXPECT_EQ(o.iters, 10);
  EXPECT_EQ(o.episodes, 1);
  EXPECT_EQ(o.grid, "BookGrid");
  EXPECT_EQ(o.gridSize, 150);
  EXPECT_EQ(o.agent, "random");
  EXPECT_EQ(o.speed, 1.0);
  EXPECT_FALSE(o.textDisplay || o.pause || o.quiet || o.manual || o.valueSteps);
}

TEST(CommandLine, EveryOptionByShortAndLongName) {
  const Options s = parse({"-d", "0.5", "-r", "-0.04", "-n", "0", "-e", "0.1", "-l", "0.25", "-i", "100", "-k", "7",
                           "-g", "MazeGrid", "-w", "80", "-a", "q", "-t", "-p", "-q", "-s", "2.5", "-m", "-v"});
  const Options l = parse({"--discount", "0.5", "--livingReward", "-0.04", "--noise", "0", "--epsilon", "0.1",
                           "--learningRate", "0.25", "--iterations", "100", "--episodes", "7", "--grid", "MazeGrid",
                           "--windowSize", "80", "--agent", "q", "--text", "--pause", "--quiet", "--speed", "2.5",
                           "--manual", "--valueSteps"});
  const Options expected{.discount = 0.5,
                         .livingReward = -0.04,
                         .noise = 0.0,
                         .epsilon = 0.1,
                         .learningRate = 0.25,
                         .iters = 100,
                         .episodes = 7,
                         .grid = "MazeGrid",
                         .gridSize = 80,
                         .agent = "q",
                         .textDisplay = true,
                         .pause = true,
                         .quiet = true,
                         .speed = 2.5,
                         .manual = true,
                         .valueSteps = true};
  EXPECT_TRUE(s == expected);
  EXPECT_TRUE(l == expected);
}

TEST(CommandLine, ValueSpellings) {
  struct Case {
    std::vector<std::string> arguments;
    int episodes;
  };
  const std::vector<Case> cases{
      {{"-k5"}, 5},
      {{"-k", "5"}, 5},
      {{"--episodes=5"}, 5},
      {{"--episodes", "5"}, 5},
      {{"--epi=5"}, 5},         // unambiguous prefix
      {{"--episo", "5"}, 5},
      {{"-k", "-3"}, -3},       // a value may start with a minus sign
      {{"--episodes=-3"}, -3},
      {{"-k", "+4"}, 4},
      {{"-tqk", "6"}, 6},       // flags cluster before a short option with its value
      {{"-k", "1", "-k", "9"}, 9},  // the last one wins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(parse(c.arguments).episodes, c.episodes);
  }
  // Words that are no options are accepted and ignored, and handed back.
  const CommandLine withWords = parseCommandLine({"ignored", "-k", "2", "also", "ignored"});
  EXPECT_EQ(withWords.options.episodes, 2);
  EXPECT_EQ(withWords.ignored, (std::vector<std::string>{"ignored", "also", "ignored"}));
}

TEST(CommandLine, NumberForms) {
  EXPECT_EQ(parse({"-r", "1e-3"}).livingReward, 0.001);
  EXPECT_EQ(parse({"-r", "2.5E+2"}).livingReward, 250.0);
  EXPECT_EQ(parse({"-r", ".5"}).livingReward, 0.5);
  EXPECT_EQ(parse({"-r", "+1"}).livingReward, 1.0);
  EXPECT_EQ(parse({"-r", "-0.25"}).livingReward, -0.25);
}

TEST(CommandLine, Errors) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--bogus"}, "no such option: --bogus"},
      {{"--bogus=3"}, "no such option: --bogus"},
      {{"-x"}, "no such option: -x"},
      {{"-tx"}, "no such option: -x"},
      {{"-k"}, "option -k: requires a value"},
      {{"--episodes"}, "option --episodes: requires a value"},
      {{"-k", "abc"}, "option -k: invalid integer value: 'abc'"},
      {{"--episodes=abc"}, "option --episodes: invalid integer value: 'abc'"},
      {{"-k", "2.5"}, "option -k: invalid integer value: '2.5'"},
      {{"-k", ""}, "option -k: invalid integer value: ''"},
      {{"-k", "+-2"}, "option -k: invalid integer value: '+-2'"},
      {{"-i", "99999999999"}, "option -i: invalid integer value: '99999999999'"},
      {{"-d", "x"}, "option -d: invalid floating-point value: 'x'"},
      {{"-d", "nan"}, "option -d: invalid floating-point value: 'nan'"},
      {{"-d", "inf"}, "option -d: invalid floating-point value: 'inf'"},
      {{"-d", "0x10"}, "option -d: invalid floating-point value: '0x10'"},
      {{"-d", "1e999"}, "option -d: invalid floating-point value: '1e999'"},
      {{"--speed", "fast"}, "option --speed: invalid floating-point value: 'fast'"},
      {{"--e", "1"}, "ambiguous option: --e (could be --epsilon, --episodes)"},
      {{"--text=yes"}, "option --text: takes no value"},
      {{"--help=me"}, "option --help: takes no value"},
      {{"-g", "bookgrid"},
       "option -g/--grid: unknown layout 'bookgrid' (choose from BookGrid, BridgeGrid, CliffGrid, CliffGrid2, "
       "DiscountGrid, MazeGrid)"},
      {{"-s", "0"}, "option -s/--speed: invalid speed 0.0 (it must be greater than 0)"},
      {{"-s", "-2"}, "option -s/--speed: invalid speed -2.0 (it must be greater than 0)"},
      {{"-s", "-0"}, "option -s/--speed: invalid speed -0.0 (it must be greater than 0)"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    EXPECT_EQ(errorOf(arguments), message);
  }
}

// Each range refuses the values just outside it and takes its edges.
TEST(CommandLine, EveryRangeRefusesWhatLiesOutsideAndTakesItsEdges) {
  struct Case {
    std::vector<std::string> outside;
    std::string message;
    std::vector<std::string> edges;
  };
  const std::vector<Case> cases{
      {{"-d", "1.0000001"}, "option -d/--discount: invalid value 1.0000001 (it must be between 0 and 1)",
       {"-d", "0", "-d", "1"}},
      {{"-r", "-1.0000001e100"},
       "option -r/--livingReward: invalid value -1.0000001e+100 (it must be from -1e+100 to 1e+100)",
       {"-r", "-1e100", "-r", "1e100"}},
      {{"-n", "-1e-300"}, "option -n/--noise: invalid value -1e-300 (it must be between 0 and 1)",
       {"-n", "0", "-n", "1"}},
      {{"-e", "-0.5"}, "option -e/--epsilon: invalid value -0.5 (it must be between 0 and 1)",
       {"-e", "0", "-e", "1"}},
      {{"-l", "1.5"}, "option -l/--learningRate: invalid value 1.5 (it must be between 0 and 1)",
       {"-l", "0", "-l", "1"}},
      {{"-w", "1001"}, "option -w/--windowSize: invalid value 1001 (it must be from 1 to 1000 pixels)",
       {"-w", "1", "-w", "1000"}},
      {{"-s", "-0.001"}, "option -s/--speed: invalid speed -0.001 (it must be greater than 0)",
       {"-s", "1e-300", "-s", "1e308"}},
      {{"--train", "-1"}, "option --train: invalid number of episodes -1 (it must be 0 or more)", {"--train", "0"}},
      {{"--max-steps", "-5"}, "option --max-steps: invalid number of steps -5 (it must be 1 or more)",
       {"--max-steps", "1"}},
      {{"--tolerance", "-0"}, "option --tolerance: invalid tolerance -0.0 (it must be greater than 0)",
       {"--tolerance", "1e-300"}},
      {{"--lambda", "1.0000001"}, "option --lambda: invalid value 1.0000001 (it must be between 0 and 1)",
       {"--lambda", "0", "--lambda", "1"}},
      {{"--planning-steps", "-2"}, "option --planning-steps: invalid number of steps -2 (it must be 0 or more)",
       {"--planning-steps", "0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.outside));
    EXPECT_EQ(errorOf(c.outside), c.message);
    // Each edge alone, so that the last one given is not the only one checked.
    for (std::size_t i = 0; i + 1 < c.edges.size(); i += 2) {
      const std::vector<std::string> edge{c.edges[i], c.edges[i + 1]};
      EXPECT_EQ(errorOf(edge), "(no error)") << testing::PrintToString(edge);
    }
  }
}

// Of several faults, the first in a fixed order is reported, whatever the
// order on the command line.
TEST(CommandLine, OfSeveralFaultsTheSameOneIsReported) {
  const std::string badLayout =
      "option -g/--grid: unknown layout 'Nowhere' (choose from BookGrid, BridgeGrid, CliffGrid, CliffGrid2, "
      "DiscountGrid, MazeGrid)";
  const std::string badAgent = "Unknown agent type: nobody";
  // One fault of each kind, in the order they are checked.
  const std::vector<std::pair<std::vector<std::string>, std::string>> faults{
      {{"--train", "-1"}, "option --train: invalid number of episodes -1 (it must be 0 or more)"},
      {{"--max-steps", "0"}, "option --max-steps: invalid number of steps 0 (it must be 1 or more)"},
      {{"--lambda", "2"}, "option --lambda: invalid value 2.0 (it must be between 0 and 1)"},
      {{"--planning-steps", "-1"}, "option --planning-steps: invalid number of steps -1 (it must be 0 or more)"},
      {{"--tolerance", "0"}, "option --tolerance: invalid tolerance 0.0 (it must be greater than 0)"},
      {{"-g", "Nowhere"}, badLayout},
      {{"-s", "0"}, "option -s/--speed: invalid speed 0.0 (it must be greater than 0)"},
      {{"-d", "2"}, "option -d/--discount: invalid value 2.0 (it must be between 0 and 1)"},
      {{"-r", "1e101"}, "option -r/--livingReward: invalid value 1e+101 (it must be from -1e+100 to 1e+100)"},
      {{"-n", "2"}, "option -n/--noise: invalid value 2.0 (it must be between 0 and 1)"},
      {{"-e", "2"}, "option -e/--epsilon: invalid value 2.0 (it must be between 0 and 1)"},
      {{"-l", "2"}, "option -l/--learningRate: invalid value 2.0 (it must be between 0 and 1)"},
      {{"-w", "0"}, "option -w/--windowSize: invalid value 0 (it must be from 1 to 1000 pixels)"},
      {{"-a", "nobody"}, badAgent},
  };
  for (std::size_t first = 0; first < faults.size(); ++first) {
    for (std::size_t later = first + 1; later < faults.size(); ++later) {
      std::vector<std::string> arguments = faults[later].first;
      arguments.insert(arguments.end(), faults[first].first.begin(), faults[first].first.end());
      EXPECT_EQ(errorOf(arguments), faults[first].second) << testing::PrintToString(arguments);
    }
  }
  // The faults only a layout file can have come last: the agent, then the
  // log over the layout, then the window too large for it.
  std::string column = "S\n";
  for (int row = 1; row < 69; ++row) column += ".\n";
  const LayoutFile tall(column + "1\n");
  const std::string logOverLayout = "option --log: '" + tall.path() + "' is the layout file of -g/--grid";
  EXPECT_EQ(errorOf({"--log", tall.path(), "-g", tall.path(), "-w", "1000"}), logOverLayout);
  EXPECT_EQ(errorOf({"--log", tall.path(), "-g", tall.path(), "-a", "nobody"}), badAgent);
  EXPECT_EQ(errorOf({"-g", tall.path(), "-w", "1000"}),
            "option -w/--windowSize: 1000 pixels per cell make a window of 1500.0 by 71000.0 pixels for this 1 by "
            "70 layout; X windows are at most 65535 pixels a side");
  // A value not of its option's type is refused while parsing, before all these.
  EXPECT_EQ(errorOf({"--lambda", "2", "-k", "x"}), "option -k: invalid integer value: 'x'");
}

// The layout is read while the command line is checked, and handed on.
TEST(CommandLine, CarriesTheLayoutItNames) {
  EXPECT_FALSE(parseCommandLine({"-h"}).layout);
  for (const std::string& name : mdplab::gridworld::layoutNames()) {
    const auto layout = parseCommandLine({"-g", name}).layout;
    ASSERT_TRUE(layout) << name;
    EXPECT_EQ(*layout, mdplab::gridworld::makeLayout(name)->grid()) << name;
  }
  const std::string text = "S . 7\n# . -1\n";
  const LayoutFile file(text);
  const auto layout = parseCommandLine({"-g", file.path()}).layout;
  ASSERT_TRUE(layout);
  EXPECT_EQ(*layout, std::get<mdplab::gridworld::Grid>(mdplab::gridworld::parseLayout(text, "")));
}

TEST(CommandLine, AllSixLayoutsAreAccepted) {
  for (const char* name : {"BookGrid", "BridgeGrid", "CliffGrid", "CliffGrid2", "DiscountGrid", "MazeGrid"})
    EXPECT_EQ(parse({"-g", name}).grid, name);
}

TEST(CommandLine, HelpStopsParsingWhereItStands) {
  EXPECT_TRUE(parseCommandLine({"-h"}).help);
  EXPECT_TRUE(parseCommandLine({"--help"}).help);
  EXPECT_TRUE(parseCommandLine({"--he"}).help);
  EXPECT_TRUE(parseCommandLine({"-h", "-k", "abc"}).help);
  EXPECT_EQ(errorOf({"-k", "abc", "-h"}), "option -k: invalid integer value: 'abc'");
}

TEST(CommandLine, ParsingTwiceStartsAfresh) {
  EXPECT_EQ(parse({"-k", "3", "-t"}).episodes, 3);
  EXPECT_EQ(parse({"-k", "4"}).episodes, 4);
  EXPECT_FALSE(parse({"-k", "4"}).textDisplay);
}

TEST(CommandLine, HelpListsEveryOptionWithItsDefault) {
  const std::string help = helpText("tilescape");
  EXPECT_EQ(help.substr(0, help.find('\n')), "usage: tilescape [options]");
  EXPECT_EQ(help.find("%default"), std::string::npos);
  // Wrapping aside, each help text appears whole.
  std::string flat;
  for (std::size_t i = 0; i < help.size(); ++i) {
    if (help[i] == '\n') {
      while (i + 1 < help.size() && help[i + 1] == ' ') ++i;
      flat += ' ';
    } else {
      flat += help[i];
    }
  }
  for (const char* expected : {
           "-h, --help show this help message and exit",
           "-d, --discount=DISCOUNT Discount on future (default 0.9)",
           "-r, --livingReward=R Reward for living for a time step (default 0.0)",
           "-n, --noise=P How often action results in unintended direction (default 0.2)",
           "-e, --epsilon=E Chance of taking a random action in q-learning (default 0.3)",
           "-l, --learningRate=P TD learning rate (default 0.5)",
           "-i, --iterations=K Number of rounds of value iteration (default 10)",
           "-k, --episodes=K Number of epsiodes of the MDP to run (default 1)",
           "-g, --grid=G Grid to use (case sensitive; options are BookGrid, BridgeGrid, CliffGrid, MazeGrid, "
           "default BookGrid)",
           "-w, --windowSize=X Request a window width of X pixels *per grid cell* (default 150)",
           "-a, --agent=A Agent type (options are 'random', 'value' and 'q', default random)",
           "-t, --text Use text-only ASCII display",
           "-p, --pause Pause GUI after each time step when running the MDP",
           "-q, --quiet Skip display of any learning episodes",
           "-s, --speed=S Speed of animation, S > 1.0 is faster, 0.0 < S < 1.0 is slower (default 1.0)",
           "-m, --manual Manually control agent",
           "-v, --valueSteps Display each step of value iteration",
           "--train=N Number of training episodes of the q agent (default 100)",
           "--lambda=L Trace decay of the sarsalambda agent, between 0 and 1 (default 0.9). The learners besides "
           "q: sarsa, expectedsarsa, doubleq, sarsalambda, montecarlo and dynaq",
           "--planning-steps=N Planning updates per real step of the dynaq agent, 0 or more (default 10)",
       }) {
    std::string squeezed;  // the listing pads between the option and its text
    for (std::size_t i = 0; i < flat.size(); ++i)
      if (!(flat[i] == ' ' && i > 0 && flat[i - 1] == ' ')) squeezed += flat[i];
    EXPECT_NE(squeezed.find(expected), std::string::npos) << expected;
  }
  for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
}

TEST(ModeRules, ManualClearsEveryAgentButQ) {
  struct Case {
    bool manual;
    std::optional<std::string> agent;
    std::optional<std::string> after;
    std::string notice;
  };
  const std::vector<Case> cases{
      {true, "random", std::nullopt, "## Disabling Agents in Manual Mode (-m) ##\n"},
      {true, "value", std::nullopt, "## Disabling Agents in Manual Mode (-m) ##\n"},
      {true, "no-such-agent", std::nullopt, "## Disabling Agents in Manual Mode (-m) ##\n"},
      {true, "q", "q", ""},
      {false, "value", "value", ""},
  };
  for (const auto& c : cases) {
    Options options;
    options.manual = c.manual;
    options.agent = c.agent;
    std::ostringstream notices;
    applyModeRules(options, notices);
    EXPECT_EQ(options.agent, c.after);
    EXPECT_EQ(notices.str(), c.notice);
  }
}

TEST(ModeRules, PausesFollowTextQuietAndManual) {
  struct Case {
    bool pause, textDisplay, quiet, manual, expected;
  };
  const std::vector<Case> cases{
      {true, false, false, false, true},  {true, true, false, false, false}, {true, false, true, false, false},
      {false, false, false, true, true},  {false, true, false, true, true},  {false, false, true, true, true},
      {false, false, false, false, false},
  };
  for (const auto& c : cases) {
    Options options;
    options.pause = c.pause;
    options.textDisplay = c.textDisplay;
    options.quiet = c.quiet;
    options.manual = c.manual;
    std::ostringstream notices;
    applyModeRules(options, notices);
    EXPECT_EQ(options.pause, c.expected) << c.pause << c.textDisplay << c.quiet << c.manual;
  }
}

// The options for experiments: their values, their ranges, and the older
// options' abbreviations they leave as they were.
TEST(ExperimentOptions, AbsentUnlessGiven) {
  const Options o = parseCommandLine({}).options;
  EXPECT_FALSE(o.seed || o.showSeed || o.log || o.training || o.maxSteps || o.tolerance);
}

TEST(ExperimentOptions, ValuesInBothSpellings) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--seed", "4294967295", "--show-seed", "--log", "-", "--train", "0", "--max-steps", "1", "--tolerance",
            "1e-6"},
           {"--seed=4294967295", "--show-seed", "--log=-", "--train=0", "--max-steps=1", "--tolerance=1e-6"}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const Options o = parseCommandLine(arguments).options;
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_TRUE(o.showSeed);
    EXPECT_EQ(o.log, "-");
    EXPECT_EQ(o.training, 0);
    EXPECT_EQ(o.maxSteps, 1);
    EXPECT_EQ(o.tolerance, 1e-6);
  }
}

TEST(ExperimentOptions, Errors) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--seed", "-1"}, "option --seed: invalid seed: '-1' (it must be a whole number from 0 to 4294967295)"},
      {{"--seed", "4294967296"},
       "option --seed: invalid seed: '4294967296' (it must be a whole number from 0 to 4294967295)"},
      {{"--seed", "1.5"}, "option --seed: invalid seed: '1.5' (it must be a whole number from 0 to 4294967295)"},
      {{"--seed"}, "option --seed: requires a value"},
      {{"--show-seed=yes"}, "option --show-seed: takes no value"},
      {{"--train", "-1"}, "option --train: invalid number of episodes -1 (it must be 0 or more)"},
      {{"--train", "x"}, "option --train: invalid integer value: 'x'"},
      {{"--max-steps", "0"}, "option --max-steps: invalid number of steps 0 (it must be 1 or more)"},
      {{"--tolerance", "0"}, "option --tolerance: invalid tolerance 0.0 (it must be greater than 0)"},
      {{"--tolerance", "-1e-3"}, "option --tolerance: invalid tolerance -0.001 (it must be greater than 0)"},
      {{"--tolerance", "nan"}, "option --tolerance: invalid floating-point value: 'nan'"},
      {{"--sh", "--se"}, "option --seed: requires a value"},
      {{"--lo"}, "option --log: requires a value"},
      {{"--lambda", "1.5"}, "option --lambda: invalid value 1.5 (it must be between 0 and 1)"},
      {{"--lambda", "-0.1"}, "option --lambda: invalid value -0.1 (it must be between 0 and 1)"},
      {{"--lambda", "x"}, "option --lambda: invalid floating-point value: 'x'"},
      {{"--planning-steps", "-1"}, "option --planning-steps: invalid number of steps -1 (it must be 0 or more)"},
      {{"--planning-steps", "2.5"}, "option --planning-steps: invalid integer value: '2.5'"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    EXPECT_EQ(errorOf(arguments), message);
  }
}

TEST(ExperimentOptions, TheLearnersAndTheirSettings) {
  for (const auto& name : {"sarsa", "expectedsarsa", "doubleq", "sarsalambda", "montecarlo", "dynaq"})
    EXPECT_EQ(parseCommandLine({"-a", name}).options.agent, name);
  const Options defaults = parseCommandLine({}).options;
  EXPECT_EQ(defaults.lambda, 0.9);
  EXPECT_EQ(defaults.planningSteps, 10);
  const Options o = parseCommandLine({"--lambda", "0", "--planning-steps=50"}).options;
  EXPECT_EQ(o.lambda, 0.0);
  EXPECT_EQ(o.planningSteps, 50);
  // --p keeps meaning pause; --la is enough for lambda.
  EXPECT_TRUE(parseCommandLine({"--p"}).options.pause);
  EXPECT_EQ(parseCommandLine({"--la", "0.5"}).options.lambda, 0.5);
}

TEST(ExperimentOptions, OlderAbbreviationsKeepTheirMeaning) {
  // --s was --speed, --t --text and --m --manual before --seed, --train and
  // --max-steps came; the newer ones take letters enough to stand alone.
  Options o = parseCommandLine({"--s", "2", "--t", "--m", "--ma"}).options;
  EXPECT_EQ(o.speed, 2.0);
  EXPECT_TRUE(o.textDisplay && o.manual);
  EXPECT_FALSE(o.seed || o.training || o.maxSteps);

  o = parseCommandLine({"--se=7", "--sh", "--tr", "3", "--max=4", "--to", "0.5", "--sp", "3"}).options;
  EXPECT_EQ(o.seed, 7u);
  EXPECT_TRUE(o.showSeed);
  EXPECT_EQ(o.training, 3);
  EXPECT_EQ(o.maxSteps, 4);
  EXPECT_EQ(o.tolerance, 0.5);
  EXPECT_EQ(o.speed, 3.0);

  // A word that is an option's value is left as it is, and so is all after
  // "--" (then refused as no option, under its own spelling).
  EXPECT_EQ(errorOf({"-ta", "--m", "--agent", "--s", "-k3"}), "Unknown agent type: --s");
  EXPECT_EQ(parseCommandLine({"-ta", "q", "-k3", "--", "--m"}).ignored, std::vector<std::string>{"--m"});
  o = parseCommandLine({"-ta", "--m", "--agent", "q", "-k3"}).options;
  EXPECT_EQ(o.agent, "q");
  EXPECT_EQ(o.speed, 1.0);
  EXPECT_EQ(o.episodes, 3);
  EXPECT_FALSE(o.manual);
}
