/*
 * Implements graphicsUtils by forwarding each call to the canvas whose window is open, or else to
 * a static canvas of its own. begin_graphics opens a canvas, makes the close button throw
 * ProgramEnd{0} from inside the event loop, and binds key, focus and click events that fill that
 * canvas's Input record. keys_pressed, keys_waiting and wait_for_click read that record, with
 * keys_pressed and wait_for_click running events first. Waits go through sleep, which runs the Tk
 * event loop while a window is open and otherwise just sleeps the thread.
 */
#include "mdplab/gridworld_ui/graphicsUtils.hpp"

#include <algorithm>
#include <limits>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "mdplab/core/programEnd.hpp"

namespace mdplab::gridworld_ui::graphicsUtils {

using core::ProgramEnd;
namespace {

// graphicsUtils' own canvas, for callers that open a window without one.
Canvas& ownCanvas() {
  // A function-local static, built on first use and kept until the program ends, so callers
  // without a canvas of their own always get the same one.
  static Canvas canvas;
  return canvas;
}

// The canvas the functions act on: the open one, else the own (closed) one.
Canvas& current() {
  Canvas* open = Canvas::active();
  return open ? *open : ownCanvas();
}

Canvas::Input& state() { return current().input(); }

tk::Interpreter& window() { return current().window(); }

void clearKeys() { state().clearKeys(); }

// Keeps each list free of duplicates, so a held key whose press event repeats appears only once.
void addOnce(std::vector<std::string>& keys, const std::string& key) {
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
}

void handleOneEvent() { window().doOneEvent(); }

void forgetWindow() { current().close(); }

void bindHandlers(tk::Interpreter& tk) {
  Canvas::Input& s = state();
  // The callbacks keep a reference to the Input of the canvas that was current when bindHandlers
  // ran, which is the canvas begin_graphics has just opened.
  const std::string keypress = tk.createCallback([&s](const tk::Args& args) {
    addOnce(s.keysDown, args.at(0));
    addOnce(s.keysWaiting, args.at(0));
    // A press clears the flag, so keys_pressed runs its second event only while the last key event
    // seen was a release.
    s.gotRelease = false;
  });
  const std::string keyrelease = tk.createCallback([&s](const tk::Args& args) {
    // std::erase drops every copy from keysDown but leaves keysWaiting alone, so a key pressed and
    // released between polls still shows up in keys_waiting.
    std::erase(s.keysDown, args.at(0));
    s.gotRelease = true;
  });
  // Any focus change forgets all keys, so a key released while the window had no focus does not
  // stay down.
  const std::string clearKeysCommand = tk.createCallback([](const tk::Args&) { clearKeys(); });
  // Each click binding stores its point in one optional slot, and a newer click overwrites one
  // that has not been read yet.
  auto clickRecorder = [&tk](std::optional<Point>& slot) {
    return tk.createCallback([&slot](const tk::Args& args) {
      slot = Point{std::stod(args.at(0)), std::stod(args.at(1))};
    });
  };
  const std::string leftclick = clickRecorder(s.leftClick);
  const std::string rightclick = clickRecorder(s.rightClick);
  const std::string ctrlLeftclick = clickRecorder(s.ctrlLeftClick);
  // %K, %x and %y are Tk substitutions for the key symbol and the pointer position in the window;
  // buttons 2 and 3 both fill rightClick.
  const std::vector<std::pair<const char*, tk::Words>> bindings = {
      {"<KeyPress>", {keypress, "%K"}},         {"<KeyRelease>", {keyrelease, "%K"}},
      {"<FocusIn>", {clearKeysCommand}},        {"<FocusOut>", {clearKeysCommand}},
      {"<Button-1>", {leftclick, "%x", "%y"}},  {"<Button-2>", {rightclick, "%x", "%y"}},
      {"<Button-3>", {rightclick, "%x", "%y"}}, {"<Control-Button-1>", {ctrlLeftclick, "%x", "%y"}},
  };
  // Bound on the root window ".", so the events are seen whichever widget has focus.
  for (const auto& [event, script] : bindings) tk.call({"bind", ".", event, tk.script(script)});
}

// Pads to two digits, so 127 gives "7f" and 5 gives "05"; values above 255 give three digits.
std::string hex2(int value) {
  char buffer[16];
  if (value < 0)
    std::snprintf(buffer, sizeof buffer, "-%x", -value);
  else
    std::snprintf(buffer, sizeof buffer, "%02x", value);
  return buffer;
}

Point targetPoint(const Coordinate& x, std::optional<double> y) {
  if (y) {
    if (const double* value = x.number()) return {*value, *y};
  } else if (const Point* point = x.pair()) {
    return *point;
  }
  throw std::runtime_error("incomprehensible coordinates");
}

}  // namespace

std::string formatColor(double r, double g, double b) {
  // Components are truncated after scaling, so 0.5 becomes 127 and formatColor(0.5, 0.5, 0.5) is
  // "#7f7f7f".
  return "#" + hex2(static_cast<int>(r * 255)) + hex2(static_cast<int>(g * 255)) + hex2(static_cast<int>(b * 255));
}

std::array<double, 3> colorToVector(std::string_view color) {
  const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (color.size() != 7 || color[0] != '#' || !std::all_of(color.begin() + 1, color.end(), isHex))
    throw std::runtime_error("not a colour of the form #rrggbb: \"" + std::string(color) + "\"");
  std::array<double, 3> out{};
  // Each pair is divided by 256, not 255, so "#ffffff" gives about 0.996 per component, and a
  // round trip through formatColor does not return the same text.
  for (std::size_t i = 0; i < 3; ++i) out[i] = std::stoi(std::string(color.substr(1 + 2 * i, 2)), nullptr, 16) / 256.0;
  return out;
}

void begin_graphics(double width, double height, const std::string& color, std::optional<std::string> title) {
  begin_graphics(ownCanvas(), width, height, color, std::move(title));
}

void begin_graphics(Canvas& canvas, double width, double height, const std::string& color,
                    std::optional<std::string> title) {
  // A missing or empty title both fall back to "Graphics Window".
  canvas.open(width, height, color, title && !title->empty() ? *title : "Graphics Window");
  tk::Interpreter& tk = canvas.window();
  core::endUncaughtProgramEndsWithTheirStatus();  // the close request below, uncaught
  try {
    // The close request ends the program: the binding hands the end to the
    // C++ call that ran the event loop (a wait, a key poll) once Tcl has returned.
    tk.call({"wm", "protocol", ".", "WM_DELETE_WINDOW",
             tk.createCallback([](const tk::Args&) { throw ProgramEnd{0}; })});
    tk.update();
  } catch (...) {
    // If installing the handler or the first update fails, the canvas is closed, so Canvas::active
    // does not stay pointed at a half-opened window.
    forgetWindow();
    throw;
  }
  // Bindings come only after the window is up, and clearKeys then drops any key state left over
  // from before.
  bindHandlers(tk);
  clearKeys();
}

void end_graphics() {
  try {
    // Keeps the window live for one second, and a close during that second is reported instead of
    // ending the program; the window is closed either way.
    sleep(1);
  } catch (const ProgramEnd& request) {
    std::cout << "Ending graphics raised an exception: exit request with status " << request.status << '\n';
  }
  forgetWindow();
}

void clear_screen(std::optional<std::string> /*background*/) { current().clear(); }

void sleep(double seconds) {
  // A pause longer than the event loop's timer can count (a tiny speed)
  // waits that longest time instead of overflowing the conversion.
  constexpr double longest = std::numeric_limits<int>::max() / 1000.0;
  // The limit is INT_MAX / 1000, about 2147483.6 s, so that 1000 * seconds below fits in an int; a
  // speed of 1e-9 asks for 5e7 s and waits the limit.
  seconds = std::min(seconds, longest);
  if (!windowOpen()) {
    // With no window, zero or negative waits return at once.
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return;
  }
  tk::Interpreter& tk = window();
  // Pending idle work such as redraws runs first, so the picture is current before the timed wait;
  // 0.05 s becomes runFor(50).
  tk.updateIdleTasks();
  tk.runFor(static_cast<int>(1000 * seconds));
}

void refresh() { current().refresh(); }

ItemId polygon(const std::vector<Point>& coords, const std::string& outlineColor, std::optional<std::string> fillColor,
               bool filled, bool smoothed, ItemId behind, double width) {
  return current().polygon(coords, outlineColor, std::move(fillColor), filled, smoothed, behind, width);
}

ItemId square(Point pos, double r, const std::string& color, bool filled, ItemId behind) {
  const auto [x, y] = pos;
  // r is half the side, so pos (10, 10) with r 5 gives corners from (5, 5) to (15, 15); smoothing
  // is off so the corners stay sharp.
  return polygon({{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}}, color, color, filled, false, behind);
}

ItemId circle(Point pos, double r, const std::string& outlineColor, const std::string& fillColor,
              std::optional<Endpoints> endpoints, const std::string& style, double width) {
  return current().circle(pos, r, outlineColor, fillColor, endpoints, style, width);
}

ItemId image(Point pos, const std::string& file) { return current().image(pos, file); }

ItemId text(Point pos, const std::string& color, const std::string& contents, const std::string& font, int size,
            const std::string& style, const std::string& anchor) {
  return current().text(pos, color, contents, font, size, style, anchor);
}

ItemId line(Point here, Point there, const std::string& color, double width) {
  return current().line(here, there, color, width);
}

void changeText(ItemId id, const std::string& newText, std::optional<std::string> font, int size,
                const std::string& style) {
  current().changeText(id, newText, std::move(font), size, style);
}

void changeColor(ItemId id, const std::string& newColor) { current().changeColor(id, newColor); }

void edit(ItemId id, const std::vector<std::pair<std::string, tk::Word>>& options) { current().edit(id, options); }

void moveCircle(ItemId id, Point pos, double r, std::optional<Endpoints> endpoints) {
  current().setArc(id, endpoints);
  // The first coordinates are taken as the bounding box's top-left corner, so pos (50, 50) with r
  // 10 moves that corner to (39, 39).
  move_to(id, Point{pos.first - r - 1, pos.second - r - 1});
}

void move_to(ItemId item, Coordinate x, std::optional<double> y) {
  // targetPoint accepts only a number with y or a pair without y, and throws on the other two
  // combinations.
  const auto [newX, newY] = targetPoint(x, y);
  std::vector<double> values = current().coords(item);
  if (values.size() >= 2) {
    const double dx = newX - values[0];
    const double dy = newY - values[1];
    // Even indices are x and odd are y, so every point moves by the same offset and the shape is
    // kept.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] += i % 2 == 0 ? dx : dy;
  }
  current().setCoords(item, values);
  handleOneEvent();
}

void move_by(ItemId item, Coordinate x, std::optional<double> y, bool lift) {
  const auto [dx, dy] = targetPoint(x, y);
  std::vector<double> values = current().coords(item);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] += i % 2 == 0 ? dx : dy;
  current().setCoords(item, values);
  handleOneEvent();
  // Raising happens after the move and its event, putting the item above all others.
  if (lift) current().raise(item);
}

void remove_from_screen(ItemId item) {
  current().remove(item);
  handleOneEvent();
}

void remove_from_screen(const std::string& tag) {
  current().remove(tag);
  handleOneEvent();
}

std::vector<std::string> keys_pressed() {
  handleOneEvent();
  // Only after a release does a second event run, so a key that was just let go is taken out of
  // keysDown before the list is returned.
  if (state().gotRelease) handleOneEvent();
  return state().keysDown;
}

// Returns the waiting keys and empties the list, so each key is reported once until it is pressed
// again.
std::vector<std::string> keys_waiting() { return std::exchange(state().keysWaiting, {}); }

std::vector<std::string> wait_for_keys() {
  for (;;) {
    std::vector<std::string> keys = keys_pressed();
    sleep(0.05);
    // The keys are read before the sleep, so the keys returned are the state just before the wait.
    if (!keys.empty()) return keys;
  }
}

std::pair<Point, std::string> wait_for_click() {
  Canvas::Input& s = state();
  const std::pair<std::optional<Point>*, const char*> slots[] = {
      {&s.leftClick, "left"}, {&s.rightClick, "right"}, {&s.ctrlLeftClick, "ctrl_left"}};
  for (;;) {
    for (const auto& [slot, kind] : slots) {
      // Slots are checked in order left, right, ctrl_left; the slot found is emptied so the same
      // click is never returned twice.
      if (*slot) return {*std::exchange(*slot, std::nullopt), kind};
    }
    sleep(0.05);
  }
}

void remap_arrows(KeyEvent& event) {
  // Keys that already produce one of the four letters keep their character; otherwise listed
  // keycodes map in pairs onto a letter, and any other key is left unchanged.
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

void writePostscript(const std::string& filename) { current().writePostscript(filename); }

// True only while some canvas reports itself active, so the canvas of graphicsUtils' own counts
// once begin_graphics has opened it.
bool windowOpen() { return Canvas::active() != nullptr; }

tk::Interpreter& rootWindow() { return window(); }

}  // namespace mdplab::gridworld_ui::graphicsUtils
