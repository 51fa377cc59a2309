#pragma once
// The crawler without a window: the learner steps as fast as it can (or at
// a chosen delay) for a number of steps and one CSV row per 100 steps tells
// how it crawls. The command line that asks for it lives here too, so that
// the program only parses, wires and runs.
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mdplab::programs::crawler {

struct HeadlessSettings {
  long long steps = 0;
  std::optional<std::uint32_t> seed{};
  std::optional<std::string> log{};  // the CSV's file; standard output without it
  // The learner's rates as the window starts them (its knobs at 0, 2 and 2).
  double epsilon = 0.5;
  double discount = 0.8;
  double learningRate = 0.8;
  double delay = 0.0;    // seconds between steps; the window's 0.1 s would only slow a run nobody watches
  bool greedy = false;   // add the velocity of the cycle the greedy policy reaches
  std::string agent = "q";  // the tabular learner, by tilescape's -a name
};

inline constexpr int kStepsPerRow = 100;
inline constexpr const char* kHeadlessHeader = "step,position,velocity";

class HeadlessCommandLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HeadlessCommandLine {
  bool help = false;
  std::optional<HeadlessSettings> headless;  // nothing: open the window
  std::string windowAgent = "q";             // the window's learner (--agent alone)
};

// Parses the arguments after the program's name. No arguments, or --agent
// alone: the window. Otherwise --headless and --steps are required. Throws
// HeadlessCommandLineError naming the option and the fault.
HeadlessCommandLine parseCrawlerCommandLine(const std::vector<std::string>& arguments);

std::string crawlerHelpText(std::string_view program);

// Runs the learner for settings.steps steps (the seed, if any, seeds the
// generator first) and writes the header and a row after every 100th step:
// the step, the body's x, the average velocity over the last 100 steps
// and, with greedy, the velocity of the cycle that the learner's greedy
// policy (ties to the first offered action) reaches from the current state.
void runHeadless(const HeadlessSettings& settings, std::ostream& out);

}  // namespace mdplab::programs::crawler
