/*
 * Inverts a turn table, giving RIGHT from LEFT.
 */
#include "mdplab/board/directions.hpp"

namespace mdplab::board::detail {

std::map<std::string, std::string> inverted(const std::map<std::string, std::string>& table) {
  std::map<std::string, std::string> inverse;
  // A repeated target keeps the later key.
  for (const auto& [from, to] : table) inverse[to] = from;
  return inverse;
}

}  // namespace mdplab::board::detail
