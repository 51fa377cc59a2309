#pragma once
// Talking to the X server as a window manager and a user would: finding a
// top-level window by its title, pressing the close button (the
// WM_DELETE_WINDOW message a window manager sends), and real keyboard and
// mouse input through xdotool (XTEST).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace detail {
// Another program's window may vanish between two requests about it. Xlib's
// default answer to such an error ends the whole test process (leaving its
// children behind); on the tests' own connections the failing call just
// returns its failure. Errors on other connections (Tk's) go to the handler
// that was there before.
inline std::vector<Display*>& tolerantDisplays() {
  static std::vector<Display*> displays;
  return displays;
}
inline XErrorHandler& previousErrorHandler() {
  static XErrorHandler handler = nullptr;
  return handler;
}
inline int onXError(Display* display, XErrorEvent* error) {
  const auto& tolerant = tolerantDisplays();
  if (std::find(tolerant.begin(), tolerant.end(), display) != tolerant.end()) return 0;
  return previousErrorHandler() ? previousErrorHandler()(display, error) : 0;
}
inline void tolerateErrors(Display* display, bool tolerate) {
  static bool installed = false;
  if (!installed) {
    previousErrorHandler() = XSetErrorHandler(onXError);
    installed = true;
  }
  auto& tolerant = tolerantDisplays();
  if (tolerate) tolerant.push_back(display);
  else tolerant.erase(std::remove(tolerant.begin(), tolerant.end(), display), tolerant.end());
}
}  // namespace detail

class XServer {
 public:
  XServer() : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("cannot open the X display");
    detail::tolerateErrors(display_, true);
  }
  ~XServer() {
    detail::tolerateErrors(display_, false);
    XCloseDisplay(display_);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  Display* display() const { return display_; }

  // The top-level window with that title, waiting up to `timeout` for it.
  std::optional<Window> findWindow(const std::string& title,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto found = search(DefaultRootWindow(display_), title)) return found;
      if (std::chrono::steady_clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  Window root() const { return DefaultRootWindow(display_); }

  // Every pixel of a window, row by row (empty when it cannot be read).
  std::vector<unsigned long> pixels(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<unsigned long> out;
    out.reserve(static_cast<std::size_t>(attributes.width) * static_cast<std::size_t>(attributes.height));
    for (int y = 0; y < attributes.height; ++y)
      for (int x = 0; x < attributes.width; ++x) out.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return out;
  }

  // What a window manager does when the title bar's close button is pressed.
  void pressCloseButton(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
  }

 private:
  std::optional<Window> search(Window parent, const std::string& title) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) && name) {
        if (title == name) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }

  Display* display_;
};

// Runs xdotool with these arguments (real input through XTEST); true on success.
inline bool xdotool(const std::string& arguments) {
  return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// The colour "#rrggbb" of one pixel of a window, from a screenshot of it
// (ImageMagick's import); a text saying what went wrong otherwise.
inline std::string windowPixel(Window window, int x, int y) {
  const std::string command = "import -window " + std::to_string(window) + " -crop 1x1+" + std::to_string(x) + "+" +
                              std::to_string(y) + " -depth 8 txt:- 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "no screenshot";
  std::string text;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
  pclose(pipe);
  const auto hash = text.find('#', text.find('\n'));  // the first line is a header
  if (hash == std::string::npos) return "unreadable screenshot: " + text;
  std::string color = text.substr(hash, 7);
  for (char& c : color) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return color;
}
