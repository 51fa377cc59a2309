#pragma once
// The text display: the grid as character tables on standard output (values
// with policy arrows, Q-values with the best actions marked, or the bare
// layout), and the general table formatter those tables are built with.
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mdplab/core/counter.hpp"
#include "mdplab/gridworld/display.hpp"
#include "mdplab/gridworld/state.hpp"
#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::gridworld {


using Values = core::Counter<State>;
// The action a policy gives a state; a state it lacks has no policy.
using Policy = std::unordered_map<State, Action>;

// Prints the value table: each cell's value, its policy arrow, exits boxed.
void prettyPrintValues(const Tilescape& tilescape, const Values& values, const Policy& policy = {},
                       std::optional<State> currentState = std::nullopt, std::ostream& out = std::cout);
// Prints the bare layout: start, walls, exits with their rewards, empty cells.
void prettyPrintNullValues(const Tilescape& tilescape, std::optional<State> currentState = std::nullopt,
                           std::ostream& out = std::cout);
// Prints the Q-value table: per cell a compass of its actions' Q-values with
// every best action marked.
void prettyPrintQValues(const Tilescape& tilescape, const QValues& qValues,
                        std::optional<State> currentState = std::nullopt, std::ostream& out = std::cout);

// The five-line box around a short text.
std::string border(std::string_view text);

using WrapFunction = std::function<std::string(const std::string&)>;

// Lays rows of multi-line cell texts out as a table; the result ends with a
// line feed. justify is "left", "right" or "center" in any letter case.
std::string indent(const std::vector<std::vector<std::string>>& rows, bool hasHeader = false,
                   std::string_view headerChar = "-", std::string_view delim = " | ",
                   std::string_view justify = "left", bool separateRows = false, std::string_view prefix = "",
                   std::string_view postfix = "", const WrapFunction& wrapfunc = {});

// Cuts the text into pieces of exactly width characters (the last may be
// shorter), one per line. width must be positive.
std::string wrap_always(std::string_view text, int width);

class TextTilescapeDisplay final : public TilescapeDisplay {
 public:
  explicit TextTilescapeDisplay(TilescapePtr tilescape, std::ostream& out = std::cout)
      : tilescape(std::move(tilescape)), out_(&out) {}

  void start() override {}
  void pause() override {}
  void displayValues(ValueAgent& agent, std::optional<State> currentState = std::nullopt,
                     std::optional<std::string> message = std::nullopt) override;
  void displayNullValues(std::optional<State> currentState = std::nullopt,
                         std::optional<std::string> message = std::nullopt) override;
  void displayQValues(ValueAgent& agent, std::optional<State> currentState = std::nullopt,
                      std::optional<std::string> message = std::nullopt) override;

  TilescapePtr tilescape;

 private:
  void printMessage(const std::optional<std::string>& message);

  std::ostream* out_;
};

}  // namespace mdplab::gridworld
