#pragma once
// The grid world's action names: the four moves and leaving an exit cell.
// The grid world offers them, its displays draw them, recorded grid-world
// experience replays them and Python scripts index them, so they are
// spelled here once, below every layer that uses them.
#include <string_view>

namespace mdplab::core {

inline constexpr std::string_view kNorth = "north";
inline constexpr std::string_view kWest = "west";
inline constexpr std::string_view kSouth = "south";
inline constexpr std::string_view kEast = "east";
inline constexpr std::string_view kExit = "exit";

}  // namespace mdplab::core
