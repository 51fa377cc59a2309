#pragma once
// The six built-in layouts, by function and by name.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mdplab/gridworld/tilescape.hpp"

namespace mdplab::gridworld {

std::shared_ptr<Tilescape> getBookGrid();
std::shared_ptr<Tilescape> getBridgeGrid();
std::shared_ptr<Tilescape> getCliffGrid();
std::shared_ptr<Tilescape> getCliffGrid2();
std::shared_ptr<Tilescape> getDiscountGrid();
std::shared_ptr<Tilescape> getMazeGrid();

// The six layout names, in the order above.
const std::vector<std::string>& layoutNames();
// The layout of that name, or nullptr for an unknown name.
std::shared_ptr<Tilescape> makeLayout(std::string_view name);

}  // namespace mdplab::gridworld
