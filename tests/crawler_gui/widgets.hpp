#pragma once
// The crawler window as the X server sees it: which process owns a window,
// its widgets and their pixels, and real clicks that reach the widget meant.
// Other windows may be on the same screen (another test program's, or one of
// a program that has just ended), so nothing here trusts a title alone or
// assumes that a point of the screen shows the window under test.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../gui/x11.hpp"
// After Xlib, whose types it uses.
#include <X11/extensions/XRes.h>

// Polls the condition every 5 ms until it holds or the limit has passed;
// whether it holds.
template <class Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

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
  if (XQueryTree(display, parent, &root, &up, &list, &count) && list) result.assign(list, list + count);
  if (list) XFree(list);
  return result;
}

inline bool titled(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (!XFetchName(display, window, &name) || !name) return false;
  const bool same = title == name;
  XFree(name);
  return same;
}
}  // namespace detail

// The process whose connection created the window (the server knows it for
// local clients), or -1.
inline pid_t ownerOf(XServer& x, Window window) {
  XResClientIdSpec query{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  pid_t owner = -1;
  if (XResQueryClientIds(x.display(), 1, &query, &count, &values) != Success) return owner;
  for (long i = 0; i < count; ++i)
    if (const pid_t pid = XResGetClientPid(&values[i]); pid != -1) owner = pid;
  XResClientIdsDestroy(count, values);
  return owner;
}

inline bool isViewable(XServer& x, Window window) {
  XWindowAttributes a{};
  return XGetWindowAttributes(x.display(), window, &a) && a.map_state == IsViewable;
}

// Where the window lies on the screen, while it exists.
inline std::optional<WidgetBox> boxOf(XServer& x, Window window) {
  XWindowAttributes a{};
  int rootX = 0, rootY = 0;
  Window child = 0;
  if (!XGetWindowAttributes(x.display(), window, &a) ||
      !XTranslateCoordinates(x.display(), window, x.root(), 0, 0, &rootX, &rootY, &child))
    return std::nullopt;
  return WidgetBox{window, rootX, rootY, a.width, a.height};
}

// The process's top-level window of that title, once it is on the screen.
inline std::optional<Window> shownWindowOf(XServer& x, pid_t owner, const std::string& title) {
  for (Window w : detail::childrenOf(x.display(), x.root()))
    if (detail::titled(x.display(), w, title) && ownerOf(x, w) == owner && isViewable(x, w)) return w;
  return std::nullopt;
}

// The visible widgets of a Tk top level: the children of its main window.
inline std::vector<WidgetBox> widgetsOf(XServer& x, Window topLevel) {
  std::vector<WidgetBox> boxes;
  for (Window main : detail::childrenOf(x.display(), topLevel))
    for (Window w : detail::childrenOf(x.display(), main))
      if (isViewable(x, w))
        if (const auto box = boxOf(x, w)) boxes.push_back(*box);
  return boxes;
}

// The top-level window around a window: the one whose parent is the root,
// which a window manager manages (for Tk, the wrapper around ".").
inline Window topLevelOf(XServer& x, Window window) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x.display(), window, &root, &parent, &children, &count)) return window;
    if (children) XFree(children);
    if (parent == root || parent == None) return window;
    window = parent;
  }
}

// The deepest mapped window at a point of the screen: the one a click there reaches.
inline Window windowAt(XServer& x, int rootX, int rootY) {
  Window at = x.root();
  for (;;) {
    int localX = 0, localY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(x.display(), x.root(), at, rootX, rootY, &localX, &localY, &child) || child == None)
      return at;
    at = child;
  }
}

// Whether the screen shows the widget itself at its middle and its corners.
inline bool unobscured(XServer& x, const WidgetBox& w) {
  const int right = w.x + w.width - 1, bottom = w.y + w.height - 1;
  const int points[][2] = {{w.centreX(), w.centreY()}, {w.x, w.y}, {right, w.y}, {w.x, bottom}, {right, bottom}};
  for (const auto& [px, py] : points)
    if (windowAt(x, px, py) != w.window) return false;
  return true;
}

// Makes sure that nothing covers the widget, raising its top-level window
// above any other that does; false if that did not help.
inline bool uncover(XServer& x, Window topLevel, const WidgetBox& widget) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (unobscured(x, widget)) return true;
    XRaiseWindow(x.display(), topLevel);
    XSync(x.display(), False);
  }
  return unobscured(x, widget);
}

// What the widget shows, as raw pixel data; empty when it cannot be read or
// another window covered it while it was read.
inline std::vector<char> pixelsOf(XServer& x, Window topLevel, const WidgetBox& widget) {
  if (!uncover(x, topLevel, widget)) return {};
  XImage* image = XGetImage(x.display(), widget.window, 0, 0, static_cast<unsigned>(widget.width),
                            static_cast<unsigned>(widget.height), AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<char> data(image->data, image->data + static_cast<std::ptrdiff_t>(image->bytes_per_line) * image->height);
  XDestroyImage(image);
  if (!unobscured(x, widget)) return {};
  return data;
}

// A real mouse click in the middle of a widget of that top-level window,
// once the widget is on the screen and nothing covers it there.
inline void clickOn(XServer& x, Window topLevel, const WidgetBox& widget) {
  if (!waitUntil([&] { return isViewable(x, widget.window); }))
    throw std::runtime_error("the widget to click is not on the screen");
  if (!uncover(x, topLevel, widget)) throw std::runtime_error("another window covers the widget to click");
  const std::string arguments =
      "mousemove " + std::to_string(widget.centreX()) + " " + std::to_string(widget.centreY()) + " click 1";
  // Bounded, like every wait of these tests.
  if (std::system(("timeout 10 xdotool " + arguments + " >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("xdotool " + arguments + " failed");
}
