#pragma once
// What a user and a window manager do to a window, through the X server:
// finding a top-level window by its title, pressing its close button
// (WM_PROTOCOLS / WM_DELETE_WINDOW) and clicking the mouse.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

class XSession {
 public:
  struct Box {
    ::Window window;
    int x, y, width, height;  // x and y on the screen
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
  };

  XSession() : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("cannot open the X display");
  }
  ~XSession() { XCloseDisplay(display_); }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // The first top-level window with this title, or 0.
  ::Window findByTitle(const std::string& title) {
    for (::Window w : children(DefaultRootWindow(display_))) {
      char* name = nullptr;
      const bool match = XFetchName(display_, w, &name) && name && title == name;
      if (name) XFree(name);
      if (match) return w;
    }
    return 0;
  }

  // The close button, as a window manager delivers it.
  void pressCloseButton(::Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

  // The widgets of a Tk top level: the children of its main window, on screen.
  std::vector<Box> widgetsOf(::Window topLevel) {
    std::vector<Box> boxes;
    for (::Window main : children(topLevel))
      for (::Window w : children(main)) {
        XWindowAttributes a{};
        XGetWindowAttributes(display_, w, &a);
        if (a.map_state != IsViewable) continue;
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        boxes.push_back({w, x, y, a.width, a.height});
      }
    return boxes;
  }

 private:
  std::vector<::Window> children(::Window parent) {
    ::Window root = 0, up = 0, *list = nullptr;
    unsigned count = 0;
    std::vector<::Window> result;
    if (XQueryTree(display_, parent, &root, &up, &list, &count) && list) {
      result.assign(list, list + count);
      XFree(list);
    }
    return result;
  }

  Display* display_;
};

// A real mouse click at a point of the screen.
inline void clickAt(int x, int y) {
  const std::string command =
      "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("xdotool failed: " + command);
}
