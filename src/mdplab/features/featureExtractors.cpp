/*
 * Finds the distance to the nearest food by breadth-first search, and builds the featureExtractors
 * module registry. The registry binds each extractor class by name and binds closestFood as a
 * function pointer.
 */
#include "mdplab/features/featureExtractors.hpp"

#include <deque>
#include <tuple>
#include <vector>

namespace mdplab::features {


std::optional<int> closestFood(board::Cell pos, const board::Grid& food, const board::Grid& walls) {
  // The visited table is indexed from x and y, so an off-board start would index outside it.
  if (pos.first < 0 || pos.first >= walls.width || pos.second < 0 || pos.second >= walls.height)
    throw FeatureError("closestFood: the cell lies off the board");
  // A cell is marked when it is taken from the fringe, so it may wait there
  // more than once; only its first, shortest entry counts.
  std::deque<std::tuple<int, int, int>> fringe{{pos.first, pos.second, 0}};
  // The index is x * height + y: on a board of height 4, cell (2, 1) uses slot 9.
  std::vector<bool> expanded(static_cast<std::size_t>(walls.width) * static_cast<std::size_t>(walls.height));
  while (!fringe.empty()) {
    const auto [x, y, dist] = fringe.front();
    fringe.pop_front();
    const std::size_t index = static_cast<std::size_t>(x) * static_cast<std::size_t>(walls.height) + static_cast<std::size_t>(y);
    // A cell can be queued again before it is marked; later copies are never closer, so they are
    // dropped.
    if (expanded[index]) continue;
    expanded[index] = true;
    // Food is tested when a cell is taken from the queue, so food on the start cell gives 0.
    if (food[x][y]) return dist;
    for (const auto& [nx, ny] : board::Actions::getLegalNeighbors(board::Position(x, y), walls))
      fringe.emplace_back(nx, ny, dist + 1);
  }
  // The search visited every reachable cell and found no food.
  return std::nullopt;
}

const Namespace& featureExtractorsModule() {
  // The static is built once, on the first call; later calls return the same registry.
  static const Namespace module = [] {
    Namespace members;
    using Kind = ExtractorClass::Kind;
    for (const ExtractorClass& extractorClass : {ExtractorClass{"FeatureExtractor", Kind::Base},
                                                 ExtractorClass{"IdentityExtractor", Kind::Identity},
                                                 ExtractorClass{"CoordinateExtractor", Kind::Coordinate},
                                                 ExtractorClass{"SimpleExtractor", Kind::Simple}})
      members.bind(std::string(extractorClass.name), Binding::thing(extractorClass));
    // This binds a function pointer, so a caller must ask for that pointer type with get.
    members.bind("closestFood", Binding::thing(&closestFood));
    return members;
  }();
  return module;
}

}  // namespace mdplab::features
