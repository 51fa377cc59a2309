#pragma once
// Canvas: one window with one canvas widget, drawn on in canvas pixels with
// colours as "#rrggbb" texts, together with what the window's input bindings
// record (keys held and waiting, the last click of each kind).
//
// A redraw replaces the items the last redraw drew, keeping those whose shape
// stays and repainting them where their colours or text change, so that Tk
// is asked for, and redisplays, only what changed.
//
// Tk runs one interpreter at a time, so at most one canvas has its window
// open: opening one closes the window of any other. Whoever draws owns the
// canvas (the graphical display owns its own); graphicsUtils acts on the open
// one and keeps its window live while it waits.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mdplab/gridworld_ui/itemLook.hpp"
#include "mdplab/gridworld_ui/picture.hpp"
#include "mdplab/tk/tk.hpp"

namespace mdplab::gridworld_ui {

class Canvas {
 public:
  using Point = std::pair<double, double>;
  using ItemId = long long;
  // Start and end angle of an arc, in degrees.
  using Endpoints = std::pair<double, double>;

  // The Tk path of the canvas widget.
  static constexpr const char* path = ".c";

  // What the window's bindings record and the waits read.
  struct Input {
    std::vector<std::string> keysDown;
    std::vector<std::string> keysWaiting;
    bool gotRelease = false;
    std::optional<Point> leftClick;
    std::optional<Point> rightClick;
    std::optional<Point> ctrlLeftClick;

    void clearKeys();
  };

  Canvas() = default;
  // Closes the window if it is open.
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // The canvas whose window is open, or nullptr.
  static Canvas* active();

  // Opens a window of that size and title (closing any open one) with a
  // canvas of that background; its events are not yet handled.
  void open(double width, double height, const std::string& color, const std::string& title);
  // Closes the window and forgets its items, keys and clicks.
  void close();
  bool isOpen() const { return root_ != nullptr; }
  // The window's interpreter; throws when the window is not open.
  tk::Interpreter& window();
  Input& input() { return input_; }

  // Deletes every item and draws the background again.
  void clear();
  // Carries out pending redraws.
  void refresh();
  // Draws the picture `draw` draws through polygon (with nothing behind),
  // circle, text and line in place of the last redraw's items, leaving the
  // canvas as clear() and drawing it afresh would. Only a redraw of the same
  // layout right after the last one keeps items; otherwise the canvas is
  // cleared first. Any other change to the canvas during a redraw throws
  // std::logic_error.
  void redraw(std::string_view layout, const std::function<void()>& draw);

  ItemId polygon(const std::vector<Point>& coords, const std::string& outlineColor,
                 std::optional<std::string> fillColor = std::nullopt, bool filled = true, bool smoothed = true,
                 ItemId behind = 0, double width = 1);
  ItemId circle(Point pos, double r, const std::string& outlineColor, const std::string& fillColor,
                std::optional<Endpoints> endpoints = std::nullopt, const std::string& style = "pieslice",
                double width = 2);
  // Shows the image file with its top left corner at pos.
  ItemId image(Point pos, const std::string& file);
  ItemId text(Point pos, const std::string& color, const std::string& contents, const std::string& font = "Helvetica",
              int size = 12, const std::string& style = "normal", const std::string& anchor = "nw");
  ItemId line(Point here, Point there, const std::string& color = "#000000", double width = 2);

  void changeText(ItemId id, const std::string& newText, std::optional<std::string> font = std::nullopt,
                  int size = 12, const std::string& style = "normal");
  void changeColor(ItemId id, const std::string& newColor);
  void edit(ItemId id, const std::vector<std::pair<std::string, tk::Word>>& options);
  // Sets an arc's angles (only its extent while a file "flag" exists).
  void setArc(ItemId id, std::optional<Endpoints> endpoints);
  std::vector<double> coords(ItemId item);
  void setCoords(ItemId item, const std::vector<double>& values);
  void raise(ItemId item);
  void remove(ItemId item);
  void remove(const std::string& tag);

  void writePostscript(const std::string& filename);

 private:
  tk::Word word(std::string_view text);
  // The font's key in fonts_ and its kept word.
  const std::pair<const std::string, tk::Word>& font(const std::string& family, const std::string& size,
                                                     const std::string& style);
  tk::Word colorWord(const std::string& name);
  void forgetImage(ItemId item);
  void drawBackground();
  ItemId draw(ItemLook look, ItemId behind = 0);
  ItemId create(const ItemLook& look);
  void repaint(ItemId id, const ItemLook::Paint& was, const ItemLook::Paint& now);
  // Any change but a redraw's drawing: the canvas no longer shows the last redraw.
  void changed();

  std::unique_ptr<tk::Interpreter> root_;
  double canvasXs_ = 0;
  double canvasYs_ = 0;
  std::string bgColor_;
  Input input_;
  std::map<ItemId, std::string> images_;  // image items and the photo each one shows
  // Tk unloads a font or colour as soon as no item uses it, and loading one
  // again asks fontconfig or the X server. A redraw deletes every item, so
  // each font and colour drawn once stays in use by an item of a second
  // canvas that is never shown.
  std::map<std::string, tk::Word> fonts_;
  std::map<std::string, tk::Word> colors_;
  // The fixed words of the drawing commands, each one Tcl object for the
  // window's life, so that Tcl neither allocates nor looks them up again.
  std::map<std::string, tk::Word, std::less<>> words_;
  Picture picture_;
  std::optional<std::string> layout_;  // of the redraw the canvas shows
  bool redrawing_ = false;
};

}  // namespace mdplab::gridworld_ui
