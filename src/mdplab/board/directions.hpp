#pragma once
// The five direction names and their turn tables.
#include <map>
#include <string>

namespace mdplab::board {

namespace detail {
std::map<std::string, std::string> inverted(const std::map<std::string, std::string>& table);
}

struct Directions {
  static constexpr const char* NORTH = "North";
  static constexpr const char* SOUTH = "South";
  static constexpr const char* EAST = "East";
  static constexpr const char* WEST = "West";
  static constexpr const char* STOP = "Stop";

  // Turning left, turning right (built as the inverse of LEFT), turning round.
  static inline const std::map<std::string, std::string> LEFT = {
      {NORTH, WEST}, {SOUTH, EAST}, {EAST, NORTH}, {WEST, SOUTH}, {STOP, STOP}};
  static inline const std::map<std::string, std::string> RIGHT = detail::inverted(LEFT);
  static inline const std::map<std::string, std::string> REVERSE = {
      {NORTH, SOUTH}, {SOUTH, NORTH}, {EAST, WEST}, {WEST, EAST}, {STOP, STOP}};
};

}  // namespace mdplab::board
