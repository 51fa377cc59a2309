#pragma once
// The crawler window's widgets as the X server sees them, and real clicks on
// them; finding windows and the close button come from the window tests'
// X helpers.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../gui/x11.hpp"

// A widget window and where it lies on the screen.
struct WidgetBox {
  Window window;
  int x, y, width, height;
  int centreX() const { return x + width / 2; }
  int centreY() const { return y + height / 2; }
};

namespace detail {
inline std::vector<Window> childrenOf(Display* display, Window parent) {
  Window root = 0, up = 0, *list = nullptr;
  unsigned count = 0;
  std::vector<Window> result;
  if (XQueryTree(display, parent, &root, &up, &list, &count) && list) {
    result.assign(list, list + count);
    XFree(list);
  }
  return result;
}
}  // namespace detail

// The visible widgets of a Tk top level: the children of its main window.
inline std::vector<WidgetBox> widgetsOf(Window topLevel) {
  const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) throw std::runtime_error("cannot open the X display");
  std::vector<WidgetBox> boxes;
  for (Window main : detail::childrenOf(display.get(), topLevel))
    for (Window w : detail::childrenOf(display.get(), main)) {
      XWindowAttributes a{};
      XGetWindowAttributes(display.get(), w, &a);
      if (a.map_state != IsViewable) continue;
      int x = 0, y = 0;
      Window child = 0;
      XTranslateCoordinates(display.get(), w, DefaultRootWindow(display.get()), 0, 0, &x, &y, &child);
      boxes.push_back({w, x, y, a.width, a.height});
    }
  return boxes;
}

// A real mouse click at a point of the screen.
inline void clickAt(int x, int y) {
  const std::string arguments = "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
  if (!xdotool(arguments)) throw std::runtime_error("xdotool " + arguments + " failed");
}

// Waits (at most 10 s) until no window of that title is left on the screen:
// a program ended by the previous test may still have its window up for a
// moment, and clicks or a search for "the" window must not reach it.
inline void waitForNoWindowTitled(const std::string& title) {
  XServer x;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (x.findWindow(title, std::chrono::milliseconds(0)) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
