#include "mdplab/gridworld_ui/graphicsUtils.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include "mdplab/gridworld/programEnd.hpp"

namespace tilescape::graphicsUtils {
namespace {

struct ModuleState {
  std::unique_ptr<tk::Interpreter> root;  // _root_window; its canvas is canvasPath
  double canvasXs = 0;
  double canvasYs = 0;
  std::string bgColor;
  std::vector<std::string> keysDown;
  std::vector<std::string> keysWaiting;
  bool gotRelease = false;
  std::optional<Point> leftClick;
  std::optional<Point> rightClick;
  std::optional<Point> ctrlLeftClick;
  std::map<ItemId, std::string> images;  // image items and the photo each one shows
  // Tk unloads a font or colour as soon as no item uses it, and loading one
  // again asks fontconfig or the X server. A redraw deletes every item, so
  // each font and colour drawn once stays in use by an item of a canvas that
  // is never shown (pinCanvas).
  std::map<std::string, tk::Word> fonts;
  std::map<std::string, tk::Word> colors;
  // The fixed words of the drawing commands, each one Tcl object for the
  // window's life, so that Tcl neither allocates nor looks them up again.
  std::map<std::string, tk::Word, std::less<>> words;
};

constexpr const char* pinCanvas = ".pins";

ModuleState& state() {
  static ModuleState module;
  return module;
}

tk::Interpreter& window() {
  if (!state().root) throw std::runtime_error("no graphics window is open");
  return *state().root;
}

void clearKeys() {
  state().keysDown.clear();
  state().keysWaiting.clear();
  state().gotRelease = false;
}

void addOnce(std::vector<std::string>& keys, const std::string& key) {
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

void handleOneEvent() { window().doOneEvent(); }

void forgetImage(ItemId item) {
  const auto found = state().images.find(item);
  if (found == state().images.end()) return;
  window().call({"image", "delete", found->second});
  state().images.erase(found);
}

void forgetWindow() {
  state().words.clear();
  state().fonts.clear();
  state().colors.clear();
  state().images.clear();
  state().root.reset();
  clearKeys();
  state().leftClick.reset();
  state().rightClick.reset();
  state().ctrlLeftClick.reset();
}

tk::Word word(std::string_view text) {
  auto& words = state().words;
  auto found = words.find(text);
  if (found == words.end()) found = words.emplace(std::string(text), window().keep(tk::Word(text))).first;
  return found->second;
}

tk::Word font(const std::string& family, const std::string& size, const std::string& style) {
  auto& fonts = state().fonts;
  const std::string key = family + '\n' + size + '\n' + style;
  auto found = fonts.find(key);
  if (found == fonts.end()) {
    tk::Interpreter& tk = window();
    found = fonts.emplace(key, tk.keep(tk::Words{family, size, style})).first;
    tk.call({pinCanvas, "create", "text", 0, 0, "-font", found->second});
  }
  return found->second;
}

// A screen distance for an item option: Tk reads item options as text, and a
// whole number needs no shortest-digits printing on the way.
tk::Word distance(double pixels) {
  const auto whole = static_cast<long long>(pixels);
  if (static_cast<double>(whole) == pixels) return tk::Word(whole);
  return tk::Word(pixels);
}

// A colour as a kept word, its first use pinned (see pinCanvas).
tk::Word colorWord(const std::string& name) {
  if (name.empty()) return word(name);
  auto& colors = state().colors;
  auto found = colors.find(name);
  if (found == colors.end()) {
    tk::Interpreter& tk = window();
    found = colors.emplace(name, tk.keep(tk::Word(name))).first;
    tk.call({pinCanvas, "create", "line", 0, 0, 0, 0, "-fill", found->second});
  }
  return found->second;
}

void draw_background() {
  const ModuleState& s = state();
  polygon({{0, 0}, {0, s.canvasYs}, {s.canvasXs, s.canvasYs}, {s.canvasXs, 0}}, s.bgColor, s.bgColor, true, false);
}

void bindHandlers(tk::Interpreter& tk) {
  ModuleState& s = state();
  const std::string keypress = tk.createCallback([&s](const tk::Args& args) {
    addOnce(s.keysDown, args.at(0));
    addOnce(s.keysWaiting, args.at(0));
    s.gotRelease = false;
  });
  const std::string keyrelease = tk.createCallback([&s](const tk::Args& args) {
    std::erase(s.keysDown, args.at(0));
    s.gotRelease = true;
  });
  const std::string clearKeysCommand = tk.createCallback([](const tk::Args&) { clearKeys(); });
  auto clickRecorder = [&tk](std::optional<Point>& slot) {
    return tk.createCallback([&slot](const tk::Args& args) {
      slot = Point{std::stod(args.at(0)), std::stod(args.at(1))};
    });
  };
  const std::string leftclick = clickRecorder(s.leftClick);
  const std::string rightclick = clickRecorder(s.rightClick);
  const std::string ctrlLeftclick = clickRecorder(s.ctrlLeftClick);
  const std::vector<std::pair<const char*, tk::Words>> bindings = {
      {"<KeyPress>", {keypress, "%K"}},         {"<KeyRelease>", {keyrelease, "%K"}},
      {"<FocusIn>", {clearKeysCommand}},        {"<FocusOut>", {clearKeysCommand}},
      {"<Button-1>", {leftclick, "%x", "%y"}},  {"<Button-2>", {rightclick, "%x", "%y"}},
      {"<Button-3>", {rightclick, "%x", "%y"}}, {"<Control-Button-1>", {ctrlLeftclick, "%x", "%y"}},
  };
  for (const auto& [event, script] : bindings) tk.call({"bind", ".", event, tk.script(script)});
}

std::string hex2(int value) {
  char buffer[16];
  if (value < 0)
    std::snprintf(buffer, sizeof buffer, "-%x", -value);
  else
    std::snprintf(buffer, sizeof buffer, "%02x", value);
  return buffer;
}

// Tk's start and extent of an arc from (start, end) angles.
std::pair<double, double> arcAngles(std::optional<Endpoints> endpoints) {
  auto [start, end] = endpoints.value_or(Endpoints{0, 359});
  while (start > end) end += 360;
  return {start, end - start};
}

tk::Words arcBox(Point pos, double r) {
  const auto [x, y] = pos;
  return {x - r - 1, y - r - 1, x + r, y + r};
}

Point targetPoint(const Coordinate& x, std::optional<double> y) {
  if (y) {
    if (const double* value = x.number()) return {*value, *y};
  } else if (const Point* point = x.pair()) {
    return *point;
  }
  throw std::runtime_error("incomprehensible coordinates");
}

std::vector<double> coordsOf(ItemId item) {
  std::vector<double> values;
  for (const std::string& value : window().callList({canvasPath, "coords", item})) values.push_back(std::stod(value));
  return values;
}

void setCoords(ItemId item, const std::vector<double>& values) {
  tk::Words list(values.begin(), values.end());
  window().call({canvasPath, "coords", item, std::move(list)});
}

}  // namespace

std::string formatColor(double r, double g, double b) {
  return "#" + hex2(static_cast<int>(r * 255)) + hex2(static_cast<int>(g * 255)) + hex2(static_cast<int>(b * 255));
}

std::array<double, 3> colorToVector(std::string_view color) {
  const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (color.size() != 7 || color[0] != '#' || !std::all_of(color.begin() + 1, color.end(), isHex))
    throw std::runtime_error("not a colour of the form #rrggbb: \"" + std::string(color) + "\"");
  std::array<double, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) out[i] = std::stoi(std::string(color.substr(1 + 2 * i, 2)), nullptr, 16) / 256.0;
  return out;
}

void begin_graphics(double width, double height, const std::string& color, std::optional<std::string> title) {
  ModuleState& s = state();
  if (s.root) forgetWindow();
  s.canvasXs = width - 1;
  s.canvasYs = height - 1;
  s.bgColor = color;
  s.root = std::make_unique<tk::Interpreter>();
  tk::Interpreter& tk = *s.root;
  try {
    // The close request ends the program: the binding hands the end to the
    // C++ call that ran the event loop (a wait, a key poll) once Tcl has returned.
    tk.call({"wm", "protocol", ".", "WM_DELETE_WINDOW",
             tk.createCallback([](const tk::Args&) { throw ProgramEnd{0}; })});
    tk.call({"wm", "title", ".", title && !title->empty() ? *title : "Graphics Window"});
    tk.call({"wm", "resizable", ".", 0, 0});
    tk.call({"canvas", canvasPath, "-width", width, "-height", height, "-highlightthickness", 0, "-borderwidth", 0});
    tk.call({"pack", canvasPath});
    tk.call({"canvas", pinCanvas});
    draw_background();
    tk.update();
  } catch (...) {
    forgetWindow();
    throw;
  }
  bindHandlers(tk);
  clearKeys();
}

void end_graphics() {
  try {
    sleep(1);
  } catch (const ProgramEnd& request) {
    std::cout << "Ending graphics raised an exception: exit request with status " << request.status << '\n';
  }
  forgetWindow();
}

void clear_screen(std::optional<std::string> /*background*/) {
  tk::Interpreter& tk = window();
  tk.call({canvasPath, "delete", "all"});
  for (const auto& [item, photo] : state().images) tk.call({"image", "delete", photo});
  state().images.clear();
  draw_background();
}

void sleep(double seconds) {
  if (!state().root) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return;
  }
  tk::Interpreter& tk = window();
  tk.updateIdleTasks();
  tk.runFor(static_cast<int>(1000 * seconds));
}

void refresh() { window().updateIdleTasks(); }

ItemId polygon(const std::vector<Point>& coords, const std::string& outlineColor, std::optional<std::string> fillColor,
               bool filled, bool smoothed, ItemId behind, double width) {
  tk::Words words{word(canvasPath), word("create"), word("polygon")};
  words.reserve(3 + 2 * coords.size() + 8);
  for (const auto& [x, y] : coords) {
    words.emplace_back(x);
    words.emplace_back(y);
  }
  const std::string fill = filled ? fillColor.value_or(outlineColor) : std::string();
  words.insert(words.end(), {word("-outline"), colorWord(outlineColor), word("-fill"), colorWord(fill), word("-smooth"),
                             smoothed ? 1 : 0, word("-width"), distance(width)});
  tk::Interpreter& tk = window();
  const ItemId id = tk.callInt(words);
  if (behind > 0) tk.call({canvasPath, "lower", id, behind});
  return id;
}

ItemId square(Point pos, double r, const std::string& color, bool filled, ItemId behind) {
  const auto [x, y] = pos;
  return polygon({{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}}, color, color, filled, false, behind);
}

ItemId circle(Point pos, double r, const std::string& outlineColor, const std::string& fillColor,
              std::optional<Endpoints> endpoints, const std::string& style, double width) {
  const auto [start, extent] = arcAngles(endpoints);
  tk::Words words{word(canvasPath), word("create"), word("arc")};
  const tk::Words box = arcBox(pos, r);
  words.insert(words.end(), box.begin(), box.end());
  words.insert(words.end(),
               {word("-outline"), colorWord(outlineColor), word("-fill"), colorWord(fillColor), word("-start"), start,
                word("-extent"), extent, word("-style"), word(style), word("-width"), distance(width)});
  return window().callInt(words);
}

ItemId image(Point pos, const std::string& file) {
  tk::Interpreter& tk = window();
  const std::string photo = tk.call({"image", "create", "photo", "-file", file});
  try {
    const ItemId id =
        tk.callInt({canvasPath, "create", "image", pos.first, pos.second, "-anchor", "nw", "-image", photo});
    state().images.emplace(id, photo);
    return id;
  } catch (...) {
    tk.call({"image", "delete", photo});
    throw;
  }
}

ItemId text(Point pos, const std::string& color, const std::string& contents, const std::string& font, int size,
            const std::string& style, const std::string& anchor) {
  return window().callInt({word(canvasPath), word("create"), word("text"), pos.first, pos.second, word("-fill"),
                           colorWord(color), word("-text"), contents, word("-font"),
                           graphicsUtils::font(font, std::to_string(size), style), word("-anchor"), word(anchor)});
}

ItemId line(Point here, Point there, const std::string& color, double width) {
  return window().callInt({word(canvasPath), word("create"), word("line"), here.first, here.second, there.first,
                           there.second, word("-fill"), colorWord(color), word("-width"), distance(width)});
}

void changeText(ItemId id, const std::string& newText, std::optional<std::string> font, int size,
                const std::string& style) {
  tk::Interpreter& tk = window();
  tk.call({canvasPath, "itemconfigure", id, "-text", newText});
  if (font)
    tk.call({canvasPath, "itemconfigure", id, "-font", graphicsUtils::font(*font, "-" + std::to_string(size), style)});
}

void changeColor(ItemId id, const std::string& newColor) {
  window().call({canvasPath, "itemconfigure", id, "-fill", colorWord(newColor)});
}

void edit(ItemId id, const std::vector<std::pair<std::string, tk::Word>>& options) {
  tk::Words words{canvasPath, "itemconfigure", id};
  for (const auto& [name, value] : options) {
    words.emplace_back("-" + name);
    words.push_back(value);
  }
  window().call(words);
}

void moveCircle(ItemId id, Point pos, double r, std::optional<Endpoints> endpoints) {
  const auto [start, extent] = arcAngles(endpoints);
  if (std::filesystem::exists("flag"))
    window().call({canvasPath, "itemconfigure", id, "-extent", extent});
  else
    window().call({canvasPath, "itemconfigure", id, "-start", start, "-extent", extent});
  move_to(id, Point{pos.first - r - 1, pos.second - r - 1});
}

void move_to(ItemId item, Coordinate x, std::optional<double> y) {
  const auto [newX, newY] = targetPoint(x, y);
  std::vector<double> values = coordsOf(item);
  if (values.size() >= 2) {
    const double dx = newX - values[0];
    const double dy = newY - values[1];
    for (std::size_t i = 0; i < values.size(); ++i) values[i] += i % 2 == 0 ? dx : dy;
  }
  setCoords(item, values);
  handleOneEvent();
}

void move_by(ItemId item, Coordinate x, std::optional<double> y, bool lift) {
  const auto [dx, dy] = targetPoint(x, y);
  std::vector<double> values = coordsOf(item);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] += i % 2 == 0 ? dx : dy;
  setCoords(item, values);
  handleOneEvent();
  if (lift) window().call({canvasPath, "raise", item});
}

void remove_from_screen(ItemId item) {
  window().call({canvasPath, "delete", item});
  forgetImage(item);
  handleOneEvent();
}

void remove_from_screen(const std::string& tag) {
  tk::Interpreter& tk = window();
  for (const std::string& id : tk.callList({canvasPath, "find", "withtag", tag})) forgetImage(std::stoll(id));
  tk.call({canvasPath, "delete", tag});
  handleOneEvent();
}

std::vector<std::string> keys_pressed() {
  handleOneEvent();
  if (state().gotRelease) handleOneEvent();
  return state().keysDown;
}

std::vector<std::string> keys_waiting() { return std::exchange(state().keysWaiting, {}); }

std::vector<std::string> wait_for_keys() {
  for (;;) {
    std::vector<std::string> keys = keys_pressed();
    sleep(0.05);
    if (!keys.empty()) return keys;
  }
}

std::pair<Point, std::string> wait_for_click() {
  ModuleState& s = state();
  const std::pair<std::optional<Point>*, const char*> slots[] = {
      {&s.leftClick, "left"}, {&s.rightClick, "right"}, {&s.ctrlLeftClick, "ctrl_left"}};
  for (;;) {
    for (const auto& [slot, kind] : slots) {
      if (*slot) return {*std::exchange(*slot, std::nullopt), kind};
    }
    sleep(0.05);
  }
}

void remap_arrows(KeyEvent& event) {
  if (event.character == "a" || event.character == "s" || event.character == "d" || event.character == "w") return;
  switch (event.keycode) {
    case 37:
    case 101:
      event.character = "a";
      break;
    case 38:
    case 99:
      event.character = "w";
      break;
    case 39:
    case 102:
      event.character = "d";
      break;
    case 40:
    case 104:
      event.character = "s";
      break;
    default:
      break;
  }
}

void writePostscript(const std::string& filename) {
  const std::string postscript =
      window().call({canvasPath, "postscript", "-pageanchor", "sw", "-y", "0.c", "-x", "0.c"});
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write the PostScript file \"" + filename + "\"");
  out << postscript;
  out.close();
  if (!out) throw std::runtime_error("cannot write the PostScript file \"" + filename + "\"");
}

bool windowOpen() { return state().root != nullptr; }

tk::Interpreter& rootWindow() { return window(); }

}  // namespace tilescape::graphicsUtils
