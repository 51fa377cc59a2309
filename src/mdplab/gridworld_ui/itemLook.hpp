#pragma once
// One canvas item as a drawing call describes it: its shape (type,
// coordinates and the options fixed for its life) and its paint (colours and
// text). A redraw keeps an item of the same shape and repaints it in place.
#include <string>
#include <vector>

namespace mdplab::gridworld_ui {

struct ItemLook {
  enum class Type { Polygon, Arc, Text, Line };

  struct Shape {
    Type type = Type::Polygon;
    std::vector<double> coords{};
    double width = 0;    // polygon, arc, line
    bool smooth = false; // polygon
    double start = 0;    // arc
    double extent = 0;   // arc
    std::string style{};   // arc
    std::string font{};    // text: family, size and style, one per line
    std::string anchor{};  // text

    bool operator==(const Shape&) const = default;
  };

  struct Paint {
    std::string outline{};  // polygon, arc
    std::string fill{};
    std::string text{};     // text

    bool operator==(const Paint&) const = default;
  };

  Shape shape;
  Paint paint;
};

}  // namespace mdplab::gridworld_ui
