#pragma once
// Reading back what the toolkit's canvas holds, one line of text per item in
// stacking order (bottom first), with the options that matter for its type.
#include <cstdio>
#include <string>
#include <vector>

#include "mdplab/gridworld_ui/graphicsUtils.hpp"

namespace canvas {

inline std::string number(const std::string& text) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", std::stod(text));
  return buffer;
}

inline std::string describe(const std::string& id) {
  mdplab::tk::Interpreter& tk = mdplab::gridworld_ui::graphicsUtils::rootWindow();
  const char* c = mdplab::gridworld_ui::graphicsUtils::canvasPath;
  const std::string type = tk.call({c, "type", id});
  std::string out = type;
  for (const std::string& value : tk.callList({c, "coords", id})) out += " " + number(value);
  auto option = [&](const char* name, bool numeric = false) {
    const std::string value = tk.call({c, "itemcget", id, std::string("-") + name});
    out += std::string(" ") + name + "=" + (numeric ? number(value) : value);
  };
  if (type == "polygon") {
    option("fill");
    option("outline");
    option("width", true);
  } else if (type == "arc") {
    option("fill");
    option("outline");
    option("start", true);
    option("extent", true);
    option("width", true);
  } else if (type == "text") {
    option("text");
    option("fill");
    option("font");
    option("anchor");
  } else if (type == "line") {
    option("fill");
    option("width", true);
  }
  return out;
}

// Every item but the background polygon.
inline std::vector<std::string> items() {
  std::vector<std::string> out;
  const auto ids =
      mdplab::gridworld_ui::graphicsUtils::rootWindow().callList({mdplab::gridworld_ui::graphicsUtils::canvasPath, "find", "all"});
  for (std::size_t i = 1; i < ids.size(); ++i) out.push_back(describe(ids[i]));
  return out;
}

// The items whose description starts with this text ("polygon", "text", ...).
inline std::vector<std::string> itemsOfType(const std::string& type) {
  std::vector<std::string> out;
  for (const std::string& item : items())
    if (item.rfind(type + " ", 0) == 0) out.push_back(item);
  return out;
}

}  // namespace canvas
