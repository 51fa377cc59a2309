#pragma once
// graphicsUtils: one window with one canvas, drawing in canvas pixels, colours
// as "#rrggbb" texts, a polled keyboard state, recorded clicks and waits that
// keep the window live. The functions act on the canvas whose window is open
// (see canvas.hpp; at most one at a time); begin_graphics opens a given
// canvas, or without one a canvas of graphicsUtils' own.
//
// The window shows changes and handles input (keys, clicks, the close button)
// only inside begin_graphics, sleep, keys_pressed, wait_for_keys,
// wait_for_click, move_to, move_by, remove_from_screen, refresh and
// end_graphics. A close request arriving in any of them ends the program with
// status 0: it throws ProgramEnd{0} once Tk has returned, except inside
// end_graphics, which reports it and goes on.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "mdplab/gridworld_ui/canvas.hpp"
#include "mdplab/tk/tk.hpp"

namespace mdplab::gridworld_ui::graphicsUtils {

using Point = Canvas::Point;
using ItemId = Canvas::ItemId;
// A single number, or a pair (x, y), as move_to and move_by accept them.
class Coordinate {
 public:
  Coordinate(double x) : value_(x) {}
  Coordinate(int x) : value_(static_cast<double>(x)) {}
  Coordinate(Point point) : value_(point) {}
  const double* number() const { return std::get_if<double>(&value_); }
  const Point* pair() const { return std::get_if<Point>(&value_); }

 private:
  std::variant<double, Point> value_;
};
using Endpoints = Canvas::Endpoints;

// The Tk path of the canvas.
inline constexpr const char* canvasPath = Canvas::path;

// "#rrggbb" of the components (fractions of 1), each times 255, truncated.
std::string formatColor(double r, double g, double b);
// The three components of "#rrggbb", each pair divided by 256.
std::array<double, 3> colorToVector(std::string_view color);

// The snake_case names (begin_graphics, move_to, ...) as users' drawing scripts know them: kept on purpose.
void begin_graphics(double width = 640, double height = 480, const std::string& color = "#000000",
                    std::optional<std::string> title = std::nullopt);
// Opens the window of this canvas, which the functions then act on.
void begin_graphics(Canvas& canvas, double width, double height, const std::string& color,
                    std::optional<std::string> title);
void end_graphics();
// The background argument is accepted and ignored.
void clear_screen(std::optional<std::string> background = std::nullopt);
void sleep(double seconds);
void refresh();

ItemId polygon(const std::vector<Point>& coords, const std::string& outlineColor,
               std::optional<std::string> fillColor = std::nullopt, bool filled = true, bool smoothed = true,
               ItemId behind = 0, double width = 1);
ItemId square(Point pos, double r, const std::string& color, bool filled = true, ItemId behind = 0);
ItemId circle(Point pos, double r, const std::string& outlineColor, const std::string& fillColor,
              std::optional<Endpoints> endpoints = std::nullopt, const std::string& style = "pieslice",
              double width = 2);
// Shows the image file with its top left corner at pos.
ItemId image(Point pos, const std::string& file);
ItemId text(Point pos, const std::string& color, const std::string& contents, const std::string& font = "Helvetica",
            int size = 12, const std::string& style = "normal", const std::string& anchor = "nw");
ItemId line(Point here, Point there, const std::string& color = "#000000", double width = 2);

void changeText(ItemId id, const std::string& newText, std::optional<std::string> font = std::nullopt, int size = 12,
                const std::string& style = "normal");
void changeColor(ItemId id, const std::string& newColor);
void edit(ItemId id, const std::vector<std::pair<std::string, tk::Word>>& options);
void moveCircle(ItemId id, Point pos, double r, std::optional<Endpoints> endpoints = std::nullopt);
// Moves the item's first point to (x, y); x alone must be a pair.
void move_to(ItemId item, Coordinate x, std::optional<double> y = std::nullopt);
void move_by(ItemId item, Coordinate x, std::optional<double> y = std::nullopt, bool lift = false);
void remove_from_screen(ItemId item);
void remove_from_screen(const std::string& tag);

std::vector<std::string> keys_pressed();
std::vector<std::string> keys_waiting();
std::vector<std::string> wait_for_keys();
// Waits for a click; the kind is "left", "right" or "ctrl_left".
std::pair<Point, std::string> wait_for_click();

struct KeyEvent {
  std::string character;
  int keycode = 0;
};
void remap_arrows(KeyEvent& event);

void writePostscript(const std::string& filename);

// Whether a window is open, and its interpreter (throws when none is open).
bool windowOpen();
tk::Interpreter& rootWindow();

}  // namespace mdplab::gridworld_ui::graphicsUtils
