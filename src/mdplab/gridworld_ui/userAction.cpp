/*
 * Blocks on the graphics window's keys until an arrow is held, then maps it to a grid move. If the
 * state does not offer that move, it falls back to the first offered action.
 */
#include "mdplab/gridworld_ui/userAction.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "mdplab/core/gridActions.hpp"
#include "mdplab/core/programEnd.hpp"
#include "mdplab/gridworld_ui/graphicsUtils.hpp"

namespace mdplab::gridworld_ui {

using core::ProgramEnd;
namespace {

bool held(const std::vector<std::string>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

Action getUserAction(const State& state, const ActionFunction& actionFunction) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> arrows{
      {{"Up", core::kNorth}, {"Down", core::kSouth}, {"Left", core::kWest}, {"Right", core::kEast}}};
  MaybeAction action;
  while (!action) {
    const std::vector<std::string> keys = graphicsUtils::wait_for_keys();
    // Later arrows overwrite earlier ones, so with Up and Right both held the move is east.
    for (const auto& [key, move] : arrows)
      if (held(keys, key)) action = std::string(move);
    // Checked after the arrows in the same wait, so a held q ends the program even when an arrow
    // is held too.
    if (held(keys, "q")) {
      core::endUncaughtProgramEndsWithTheirStatus();
      throw ProgramEnd{0};
    }
  }
  const ActionList& actions = actionFunction(state);
  if (!actions.empty() && std::find(actions.begin(), actions.end(), *action) == actions.end()) action = actions.front();
  return *action;
}

}  // namespace mdplab::gridworld_ui
