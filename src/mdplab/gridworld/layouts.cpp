/*
 * Builds the built-in boards from literal rows, top row first, each cell a string (' ' open, '#'
 * wall, 'S' start) or an integer exit reward, and finds them by name through one fixed table that
 * also sets the order of layoutNames.
 */
#include "mdplab/gridworld/layouts.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mdplab::gridworld {

namespace {
// Each call makes a new Tilescape, so two calls give two separate boards.
std::shared_ptr<Tilescape> layout(std::vector<std::vector<Cell>> rows) {
  return std::make_shared<Tilescape>(rows);
}
}  // namespace

std::shared_ptr<Tilescape> getBookGrid() {
  return layout({{" ", " ", " ", +1},
                 {" ", "#", " ", -1},
                 {"S", " ", " ", " "}});
}

std::shared_ptr<Tilescape> getBridgeGrid() {
  // The start sits beside the exit paying 1, with the exit paying 10 five cells away along a
  // bridge lined above and below by exits paying -100.
  return layout({{"#", -100, -100, -100, -100, -100, "#"},
                 {1, "S", " ", " ", " ", " ", 10},
                 {"#", -100, -100, -100, -100, -100, "#"}});
}

std::shared_ptr<Tilescape> getCliffGrid() {
  return layout({{" ", " ", " ", " ", " "},
                 {"S", " ", " ", " ", 10},
                 {-100, -100, -100, -100, -100}});
}

std::shared_ptr<Tilescape> getCliffGrid2() {
  // As CliffGrid, but with an exit paying 8 just left of the start.
  return layout({{" ", " ", " ", " ", " "},
                 {8, "S", " ", " ", 10},
                 {-100, -100, -100, -100, -100}});
}

std::shared_ptr<Tilescape> getDiscountGrid() {
  return layout({{" ", " ", " ", " ", " "},
                 {" ", "#", " ", " ", " "},
                 {" ", "#", 1, "#", 10},
                 {"S", " ", " ", " ", " "},
                 {-10, -10, -10, -10, -10}});
}

std::shared_ptr<Tilescape> getMazeGrid() {
  return layout({{" ", " ", " ", +1},
                 {"#", "#", " ", "#"},
                 {" ", "#", " ", " "},
                 {" ", "#", "#", " "},
                 {"S", " ", " ", " "}});
}

namespace {
// The built-in layouts by the names users give them (-g, Python's LAYOUTS).
struct NamedLayout {
  std::string_view name;
  std::shared_ptr<Tilescape> (*make)();
};
constexpr std::array<NamedLayout, 6> kNamedLayouts{{{"BookGrid", getBookGrid},
                                                    {"BridgeGrid", getBridgeGrid},
                                                    {"CliffGrid", getCliffGrid},
                                                    {"CliffGrid2", getCliffGrid2},
                                                    {"DiscountGrid", getDiscountGrid},
                                                    {"MazeGrid", getMazeGrid}}};
}  // namespace

const std::vector<std::string>& layoutNames() {
  // Built once, on the first call, and kept for the program's life; later calls return the same
  // vector.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const NamedLayout& layout : kNamedLayouts) all.emplace_back(layout.name);
    return all;
  }();
  return names;
}

std::shared_ptr<Tilescape> makeLayout(std::string_view name) {
  // Exact, case-sensitive match by linear search; an unknown name gives nullptr, which lets
  // namedOrFileLayout try it as a path.
  for (const NamedLayout& layout : kNamedLayouts)
    if (layout.name == name) return layout.make();
  return nullptr;
}

}  // namespace mdplab::gridworld
