// The library where a user's data arrives: each misuse throws an exception
// of the documented type instead of reading out of bounds or choosing
// silently.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/agents/qlearningAgents.hpp"
#include "mdplab/board/grid.hpp"
#include "mdplab/core/probability.hpp"
#include "mdplab/gridworld/cellGrid.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"
#include "mdplab/recordings/experiences.hpp"

using namespace mdplab::gridworld;

namespace {

// Other catches any exception that is neither out_of_range nor invalid_argument, so a throw of the
// wrong type fails its case instead of passing.
enum class Thrown { OutOfRange, InvalidArgument, Nothing, Other };

// Runs the call and maps the first matching handler to a result; catch (...) must stay last or it
// would swallow both typed cases.
Thrown thrownBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::out_of_range&) {
    return Thrown::OutOfRange;
  } catch (const std::invalid_argument&) {
    return Thrown::InvalidArgument;
  } catch (...) {
    return Thrown::Other;
  }
  // Reached only when the call returned normally.
  return Thrown::Nothing;
}

TEST(LibraryMisuse, EachCallThrowsItsExceptionType) {
  // One book grid is shared by all cases, so the setter cases and the valid-data cases near the
  // end act on the same object.
  const auto book = getBookGrid();
  // Lies outside the book grid and is used for every off-grid case.
  const State offGrid = State::cell(40, 40);
  // The action function forwards to the book grid, so an update touching (40, 40) is expected to
  // fail with the same out_of_range as getPossibleActions.
  mdplab::agents::QLearningAgent<State> agent(
      {.actionFn = [book](const State& s) -> const ActionList& { return book->getPossibleActions(s); }});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Two outcomes, paired in order with the two weights of each sample case.
  const std::vector<int> outcomes{1, 2};

  struct Case {
    const char* call;
    std::function<void()> run;
    Thrown expected;
  };
  // Each case carries the call's text for the failure message. The Grid cases index a 2 by 2 grid
  // past either end; size_t(-1) wraps to the largest value, so it is out of range too. The final
  // five cases repeat calls on valid data and expect Nothing, showing the checks do not reject
  // good input.
  const std::vector<Case> cases{
      {"Grid(2, 2)[5][7]", [] { (void)Grid(2, 2)[5][7]; }, Thrown::OutOfRange},
      {"Grid(2, 2)[-1]", [] { (void)Grid(2, 2)[-1]; }, Thrown::OutOfRange},
      {"Grid(2, 2)[1][7]", [] { (void)Grid(2, 2)[1][7]; }, Thrown::OutOfRange},
      {"Grid(2, 2)[1][-1]", [] { (void)Grid(2, 2)[1][-1]; }, Thrown::OutOfRange},
      {"Grid(2, 2)[1][size_t(-1)]", [] { (void)Grid(2, 2)[1][static_cast<std::size_t>(-1)]; }, Thrown::OutOfRange},
      {"mdplab::board::Grid(2, 2)[5]", [] { (void)mdplab::board::BasicGrid<bool>(2, 2)[5]; }, Thrown::OutOfRange},
      {"mdplab::board::Grid(2, 2)[1][2]", [] { (void)mdplab::board::BasicGrid<bool>(2, 2)[1][2]; }, Thrown::OutOfRange},
      {"Tilescape::setLivingReward(1e308)", [&] { book->setLivingReward(1e308); }, Thrown::InvalidArgument},
      {"Tilescape::setLivingReward(NaN)", [&] { book->setLivingReward(nan); }, Thrown::InvalidArgument},
      {"Tilescape::setNoise(1.5)", [&] { book->setNoise(1.5); }, Thrown::InvalidArgument},
      {"Tilescape::setNoise(-1e-9)", [&] { book->setNoise(-1e-9); }, Thrown::InvalidArgument},
      {"Tilescape::setNoise(NaN)", [&] { book->setNoise(nan); }, Thrown::InvalidArgument},
      {"getPossibleActions((40, 40))", [&] { book->getPossibleActions(offGrid); }, Thrown::OutOfRange},
      {"getPossibleActions((-1, 0))", [&] { book->getPossibleActions(State::cell(-1, 0)); }, Thrown::OutOfRange},
      {"getTransitionStatesAndProbs((40, 40))", [&] { book->getTransitionStatesAndProbs(offGrid, "north"); },
       Thrown::OutOfRange},
      {"getReward((40, 40))", [&] { book->getReward(offGrid, "exit", TERMINAL_STATE); }, Thrown::OutOfRange},
      {"QLearningAgent::update into (40, 40)", [&] { agent.update(State::cell(0, 0), "north", offGrid, 0); },
       Thrown::OutOfRange},
      {"QLearningAgent::update from (40, 40)", [&] { agent.update(offGrid, "north", State::cell(0, 0), 0); },
       Thrown::OutOfRange},
      {"makeGrid with ragged rows", [] { makeGrid({{" ", " ", 1}, {"S", " "}}); }, Thrown::InvalidArgument},
      {"makeGrid with two starts", [] { makeGrid({{"S", " ", 1}, {"S", " ", " "}}); }, Thrown::InvalidArgument},
      {"Cell(nullptr)", [] { Cell cell(static_cast<const char*>(nullptr)); }, Thrown::InvalidArgument},
      {"Experiences::position = -5",
       [] {
         mdplab::recordings::Experiences<State> experiences("1-tinygrid");
         // A negative position is expected to be rejected when the experience is read, not when it
         // is assigned.
         experiences.position = -5;
         experiences.get_experience();
       },
       Thrown::OutOfRange},
      {"sample with a NaN weight", [&] { mdplab::core::sample({nan, 1.0}, outcomes); }, Thrown::InvalidArgument},
      {"sample with a negative weight", [&] { mdplab::core::sample({-1.0, 2.0}, outcomes); }, Thrown::InvalidArgument},
      {"sample with an infinite weight", [&] { mdplab::core::sample({inf, 1.0}, outcomes); }, Thrown::InvalidArgument},
      {"sample with zero weights", [&] { mdplab::core::sample({0.0, 0.0}, outcomes); }, Thrown::InvalidArgument},
      {"nSample with a NaN weight", [&] { mdplab::core::nSample({1.0, nan}, outcomes, 3); }, Thrown::InvalidArgument},
      {"chooseFromDistribution with a negative probability",
       [] { mdplab::core::chooseFromDistribution(std::vector<std::pair<double, int>>{{-0.5, 1}, {1.5, 2}}); },
       Thrown::InvalidArgument},
      // and the same calls on good data go through
      {"Grid(2, 2)[1][1]", [] { (void)Grid(2, 2)[1][1]; }, Thrown::Nothing},
      {"mdplab::board::Grid(2, 2)[1][1]", [] { (void)mdplab::board::BasicGrid<bool>(2, 2)[1][1]; }, Thrown::Nothing},
      {"Tilescape::setLivingReward(-1e100)", [&] { book->setLivingReward(-1e100); }, Thrown::Nothing},
      {"getReward((3, 2))", [&] { book->getReward(State::cell(3, 2), "exit", TERMINAL_STATE); }, Thrown::Nothing},
      {"sample with weights 1, 3", [&] { mdplab::core::sample({1.0, 3.0}, outcomes); }, Thrown::Nothing},
  };
  // Streams the call text so a failing case is named.
  for (const Case& c : cases) EXPECT_EQ(thrownBy(c.run), c.expected) << c.call;
}

}  // namespace
