// The graphics toolkit under Xvfb: what it draws is read back from Tk, input
// arrives as real X events.
#include "mdplab/gridworld_ui/graphicsUtils.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mdplab/core/programEnd.hpp"
#include "x11.hpp"

namespace g = mdplab::gridworld_ui::graphicsUtils;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Every helper below goes through the interpreter of the window the toolkit has open, so it reads
// back whatever the last begin_graphics made.
mdplab::tk::Interpreter& tkw() { return g::rootWindow(); }

// Reads one configuration option of a canvas item straight from Tk, as the text Tk reports (for
// example "2.0" for a width of 2, "" for no fill).
std::string itemOption(g::ItemId id, const char* option) { return tkw().call({g::canvasPath, "itemcget", id, option}); }

// Parses each coordinate Tk reports with std::stod, so Tk's "10.0" compares equal to the integer
// 10 in the expectations.
std::vector<double> coords(g::ItemId id) {
  std::vector<double> out;
  for (const auto& value : tkw().callList({g::canvasPath, "coords", id})) out.push_back(std::stod(value));
  return out;
}

// Tk lists canvas items in stacking order, lowest first, so the front item is the background and
// the back item is the topmost one.
std::vector<std::string> allItems() { return tkw().callList({g::canvasPath, "find", "all"}); }

// Each test opens its own window; the next begin_graphics replaces it.
class GraphicsWindow : public testing::Test {
 protected:
  static constexpr const char* title = "Toolkit test";
  // The window is 300 by 200 pixels with a dark background whose colour the clearing and
  // background checks look for again.
  void SetUp() override { g::begin_graphics(300, 200, "#102030", title); }

  // Gives the window the keyboard focus, as a click on it would.
  static void focusWindow() {
    // The window is looked up by its title on the X server and focused through xdotool, because
    // key events from XTEST go to the focused window.
    XServer x;
    const auto window = x.findWindow(title);
    ASSERT_TRUE(window);
    ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(*window)));
  }
};

TEST(Colors, FormatColorTruncatesEachComponent) {
  struct Case {
    double r, g, b;
    const char* expected;
  };
  // formatColor scales by 255 and truncates: 0.5 * 255 = 127.5 gives 127 (7f), 0.65 * 255 = 165.75
  // gives 165 (a5), and 0.325 * 255 = 82.875 gives 82 (52).
  for (const Case& c : {Case{1, 0.5, 0, "#ff7f00"}, Case{0.7, 0.7, 0.7, "#b2b2b2"}, Case{0, 0, 0, "#000000"},
                        Case{0.65, 0, 0, "#a50000"}, Case{0, 0.325, 0, "#005200"}, Case{0, 0, 1, "#0000ff"}})
    EXPECT_EQ(g::formatColor(c.r, c.g, c.b), c.expected) << c.r << " " << c.g << " " << c.b;
}

TEST(Colors, ColorToVectorDividesBy256) {
  // Dividing by 256 and formatting with 255 does not round-trip: ff gives 255/256, and 255/256 *
  // 255 = 254.004 truncates to 254, so white comes back as #fefefe.
  const auto white = g::colorToVector("#ffffff");
  EXPECT_THAT(white, ElementsAre(255 / 256.0, 255 / 256.0, 255 / 256.0));
  EXPECT_EQ(g::formatColor(white[0], white[1], white[2]), "#fefefe");
  EXPECT_THAT(g::colorToVector("#80a0c0"), ElementsAre(0.5, 160 / 256.0, 0.75));
  // Each bad string fails the "#rrggbb" form in a different way: empty, no hash, too short,
  // non-hex digits, too long. The message quotes the input as given.
  for (const char* bad : {"", "ffffff", "#fffff", "#gggggg", "#ffffff0"}) {
    try {
      g::colorToVector(bad);
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), "not a colour of the form #rrggbb: \"" + std::string(bad) + "\"");
    }
  }
}

TEST(Toolkit, WithoutWindowOnlySleepWorks) {
  // Closing first makes the test independent of any window an earlier test left open.
  g::end_graphics();
  EXPECT_FALSE(g::windowOpen());
  // sleep needs no window, while drawing and key queries throw; line also gets an exact message
  // check.
  g::sleep(0.001);
  try {
    g::line({0, 0}, {1, 1});
    FAIL() << "drew without a window";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "no graphics window is open");
  }
  EXPECT_THROW(g::keys_pressed(), std::runtime_error);
}

TEST_F(GraphicsWindow, OpensTheWindowAsAsked) {
  mdplab::tk::Interpreter& tk = tkw();
  EXPECT_EQ(tk.call({"wm", "title", "."}), "Toolkit test");
  EXPECT_EQ(tk.call({"wm", "resizable", "."}), "0 0");
  EXPECT_EQ(tk.callInt({"winfo", "width", "."}), 300);
  EXPECT_EQ(tk.callInt({"winfo", "height", "."}), 200);
  // A non-empty handler for WM_DELETE_WINDOW means the close button is caught by the program
  // rather than destroying the window directly.
  EXPECT_EQ(tk.call({"wm", "protocol", ".", "WM_DELETE_WINDOW"}).empty(), false);
  // The background: one polygon over the whole canvas, in the background colour.
  const auto items = allItems();
  ASSERT_EQ(items.size(), 1u);
  const g::ItemId background = std::stoll(items[0]);
  EXPECT_EQ(tk.call({g::canvasPath, "type", background}), "polygon");
  // The background runs from 0 to width-1 and height-1: 300 by 200 gives corners at 299 and 199.
  EXPECT_THAT(coords(background), ElementsAre(0, 0, 0, 199, 299, 199, 299, 0));
  EXPECT_EQ(itemOption(background, "-fill"), "#102030");
  EXPECT_EQ(itemOption(background, "-outline"), "#102030");
}

TEST(Toolkit, EmptyOrMissingTitleShowsGraphicsWindow) {
  // An empty title falls back to the same default as no title at all.
  g::begin_graphics(100, 100, "#000000", "");
  EXPECT_EQ(tkw().call({"wm", "title", "."}), "Graphics Window");
  // With no arguments the window is 640 by 480.
  g::begin_graphics();
  EXPECT_EQ(tkw().call({"wm", "title", "."}), "Graphics Window");
  EXPECT_EQ(tkw().callInt({"winfo", "width", "."}), 640);
  EXPECT_EQ(tkw().callInt({"winfo", "height", "."}), 480);
}

TEST_F(GraphicsWindow, SecondBeginGraphicsReplacesTheWindow) {
  const g::ItemId old = g::line({0, 0}, {10, 10});
  g::begin_graphics(120, 80, "#ffffff", "Second");
  EXPECT_EQ(tkw().call({"wm", "title", "."}), "Second");
  EXPECT_EQ(tkw().callInt({"winfo", "width", "."}), 120);
  EXPECT_EQ(allItems().size(), 1u);  // only the new background
  // Tk answers "" for the type of an id that no longer exists, so the old line did not survive
  // into the new canvas.
  EXPECT_EQ(tkw().call({g::canvasPath, "type", old}), "");
  XServer x;
  // A zero wait makes this a single check for a window with the old title, not a poll.
  EXPECT_FALSE(x.findWindow("Toolkit test", std::chrono::milliseconds(0)));
}

// One window at a time: a canvas of its owner's takes over from the window
// open before, the functions act on it, and it closes when its owner goes.
TEST_F(GraphicsWindow, AnOwnedCanvasTakesOverAndClosesWithItsOwner) {
  {
    mdplab::gridworld_ui::Canvas first;
    mdplab::gridworld_ui::Canvas second;
    // Opening into the first canvas closes the fixture's window, which the next line checks by its
    // title.
    g::begin_graphics(first, 120, 80, "#ffffff", "First");
    EXPECT_FALSE(XServer().findWindow(title, std::chrono::milliseconds(0)));
    g::begin_graphics(second, 150, 90, "#ffffff", "Second");
    EXPECT_FALSE(first.isOpen());
    EXPECT_THROW(first.line({0, 0}, {1, 1}), std::runtime_error);
    // The free functions draw on whichever canvas was opened last; here that is second's
    // interpreter.
    EXPECT_EQ(&g::rootWindow(), &second.window());
    const g::ItemId line = g::line({0, 0}, {10, 10});
    EXPECT_EQ(second.coords(line), (std::vector<double>{0, 0, 10, 10}));
  }
  EXPECT_FALSE(g::windowOpen());
  EXPECT_FALSE(XServer().findWindow("Second", std::chrono::milliseconds(0)));
  EXPECT_THROW(g::line({0, 0}, {1, 1}), std::runtime_error);
}

TEST_F(GraphicsWindow, PolygonOptions) {
  // With filling off, Tk reports an empty fill and only the outline colour is set. Smoothing comes
  // out on because the call leaves it at its default.
  const g::ItemId outlineOnly = g::polygon({{1, 2}, {30, 4}, {5, 60}}, "#ff0000", "#00ff00", false);
  EXPECT_EQ(itemOption(outlineOnly, "-fill"), "");
  EXPECT_EQ(itemOption(outlineOnly, "-outline"), "#ff0000");
  EXPECT_EQ(itemOption(outlineOnly, "-smooth"), "true");
  EXPECT_THAT(coords(outlineOnly), ElementsAre(1, 2, 30, 4, 5, 60));
  // With no fill colour given, the fill takes the outline colour. The width of 4 is read back as
  // "4.0".
  const g::ItemId sameFill = g::polygon({{0, 0}, {9, 0}, {9, 9}}, "#0000ff", std::nullopt, true, false, 0, 4);
  EXPECT_EQ(itemOption(sameFill, "-fill"), "#0000ff");
  EXPECT_EQ(itemOption(sameFill, "-smooth"), "0");
  EXPECT_EQ(itemOption(sameFill, "-width"), "4.0");
  // Passing an existing item as the sixth argument lowers the new polygon just below that item
  // instead of placing it on top.
  const g::ItemId behind = g::polygon({{0, 0}, {5, 5}, {0, 5}}, "#000000", std::nullopt, true, true, outlineOnly);
  const auto items = allItems();
  // Stacking order, bottom first: background, the new polygon, then the one it went behind.
  EXPECT_THAT(items,
              ElementsAre(testing::_, std::to_string(behind), std::to_string(outlineOnly), std::to_string(sameFill)));
  // A square is centred on the point with half-side 10: centre (50, 60) gives x from 40 to 60 and
  // y from 50 to 70, listed clockwise from the top left.
  const g::ItemId sq = g::square({50, 60}, 10, "#abcdef");
  EXPECT_THAT(coords(sq), ElementsAre(40, 50, 60, 50, 60, 70, 40, 70));
  EXPECT_EQ(itemOption(sq, "-fill"), "#abcdef");
  EXPECT_EQ(itemOption(sq, "-smooth"), "0");
}

TEST_F(GraphicsWindow, ArcsAreOnePixelLargerTowardsTheTopLeft) {
  const g::ItemId full = g::circle({100, 50}, 10, "#ff0000", "#00ff00");
  // Centre (100, 50) and radius 10 give the box (100-10-1, 50-10-1) to (100+10, 50+10), so 89, 39,
  // 110, 60. The full circle is drawn as a 359-degree pie slice.
  EXPECT_THAT(coords(full), ElementsAre(89, 39, 110, 60));
  EXPECT_EQ(itemOption(full, "-start"), "0.0");
  EXPECT_EQ(itemOption(full, "-extent"), "359.0");
  EXPECT_EQ(itemOption(full, "-style"), "pieslice");
  EXPECT_EQ(itemOption(full, "-width"), "2.0");
  EXPECT_EQ(itemOption(full, "-outline"), "#ff0000");
  EXPECT_EQ(itemOption(full, "-fill"), "#00ff00");
  // A negative end angle is taken modulo 360: -15 becomes 345, and the extent is 345 - 15 = 330.
  const g::ItemId wrapped = g::circle({0, 0}, 5, "#000000", "#000000", g::Endpoints{15, -15}, "arc", 1);
  EXPECT_EQ(itemOption(wrapped, "-start"), "15.0");
  EXPECT_EQ(itemOption(wrapped, "-extent"), "330.0");
  EXPECT_EQ(itemOption(wrapped, "-style"), "arc");
}

TEST_F(GraphicsWindow, MoveCircleReaimsAndMoves) {
  const auto here = std::filesystem::current_path();
  // The scratch directory is named by process id and becomes the working directory, because
  // moveCircle looks for a file named "flag" relative to it.
  const auto scratch = std::filesystem::temp_directory_path() / ("gfx_flag_" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  const g::ItemId arc = g::circle({50, 50}, 10, "#ffffff", "#ffffff", g::Endpoints{30, 60});
  // Endpoints (100, 90) end before they start, so the extent wraps: 90 + 360 - 100 = 350. The box
  // moves to centre (100, 80) as in the circle test.
  g::moveCircle(arc, {100, 80}, 10, g::Endpoints{100, 90});
  EXPECT_THAT(coords(arc), ElementsAre(89, 69, 110, 90));
  EXPECT_EQ(itemOption(arc, "-start"), "100.0");
  EXPECT_EQ(itemOption(arc, "-extent"), "350.0");
  std::ofstream("flag").put('\n');
  // The extent becomes 45 - 0 = 45, while the start stays at 100 from the previous move.
  g::moveCircle(arc, {20, 20}, 10, g::Endpoints{0, 45});
  EXPECT_EQ(itemOption(arc, "-start"), "100.0");  // a "flag" file keeps the start
  EXPECT_EQ(itemOption(arc, "-extent"), "45.0");
  EXPECT_THAT(coords(arc), ElementsAre(9, 9, 30, 30));
  // The old working directory is restored before removal, so later tests resolve relative paths as
  // before.
  std::filesystem::current_path(here);
  std::filesystem::remove_all(scratch);
}

TEST_F(GraphicsWindow, TextFontsAndChanges) {
  // Brackets and dollar signs reach Tk as plain text, with no substitution.
  const g::ItemId points = g::text({10, 20}, "#ff0000", "hello [world] $x");
  EXPECT_EQ(itemOption(points, "-text"), "hello [world] $x");
  EXPECT_EQ(itemOption(points, "-font"), "Helvetica 12 normal");
  EXPECT_EQ(itemOption(points, "-anchor"), "nw");
  EXPECT_EQ(itemOption(points, "-fill"), "#ff0000");
  // A negative size is kept as given. The anchor "c" is reported by Tk as "center".
  const g::ItemId pixels = g::text({150, 100}, "#ffffff", "0.00", "Courier", -30, "bold", "c");
  EXPECT_EQ(itemOption(pixels, "-font"), "Courier -30 bold");
  EXPECT_EQ(itemOption(pixels, "-anchor"), "center");
  g::changeText(pixels, "1.50");
  EXPECT_EQ(itemOption(pixels, "-text"), "1.50");
  EXPECT_EQ(itemOption(pixels, "-font"), "Courier -30 bold");
  // A positive size passed to changeText is stored negated: 14 becomes -14 in the font.
  g::changeText(pixels, "2", "Times", 14, "italic");
  EXPECT_EQ(itemOption(pixels, "-font"), "Times -14 italic");
  g::changeColor(pixels, "#00ff00");
  EXPECT_EQ(itemOption(pixels, "-fill"), "#00ff00");
  // edit sets any options by name, without the leading dash.
  g::edit(pixels, {{"anchor", "w"}, {"text", "edited"}});
  EXPECT_EQ(itemOption(pixels, "-anchor"), "w");
  EXPECT_EQ(itemOption(pixels, "-text"), "edited");
  const g::ItemId line = g::line({1, 2}, {3, 4});
  EXPECT_EQ(itemOption(line, "-fill"), "#000000");
  EXPECT_EQ(itemOption(line, "-width"), "2.0");
  EXPECT_THAT(coords(line), ElementsAre(1, 2, 3, 4));
}

TEST_F(GraphicsWindow, MovingTakesAPairOrTwoNumbers) {
  const g::ItemId a = g::polygon({{10, 10}, {20, 10}, {20, 30}}, "#ffffff");
  const g::ItemId b = g::polygon({{10, 10}, {20, 10}, {20, 30}}, "#ffffff");
  // move_to puts the first point at the target and shifts the rest by the same amount: (10, 10) to
  // (5, 7) is a shift of (-5, -3).
  g::move_to(a, g::Point{5, 7});
  g::move_to(b, 5, 7);
  EXPECT_THAT(coords(a), ElementsAre(5, 7, 15, 7, 15, 27));
  EXPECT_EQ(coords(a), coords(b));
  // The two rejected forms are a lone number with no second one, and a point given together with a
  // second number.
  for (const auto& bad : {std::pair<g::Coordinate, std::optional<double>>{5.0, std::nullopt}, {g::Point{1, 2}, 3.0}}) {
    try {
      g::move_to(a, bad.first, bad.second);
      ADD_FAILURE() << "moved";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "incomprehensible coordinates");
    }
    EXPECT_THROW(g::move_by(a, bad.first, bad.second), std::runtime_error);
  }
  // move_by adds the offset to every point: (5, 7) plus (1, -2) gives (6, 5).
  g::move_by(a, g::Point{1, -2});
  EXPECT_THAT(coords(a), ElementsAre(6, 5, 16, 5, 16, 25));
  EXPECT_EQ(allItems().back(), std::to_string(b));
  // A zero move with the last flag set changes no coordinates but raises the item above every
  // other.
  g::move_by(a, 0, 0, true);
  EXPECT_EQ(allItems().back(), std::to_string(a));  // lifted above all others
}

TEST_F(GraphicsWindow, ClearAndRemove) {
  const g::ItemId a = g::line({0, 0}, {5, 5});
  g::line({0, 0}, {6, 6});
  // The extra tag checks that removing an item by id takes only that item; two items are left, the
  // background and the second line.
  tkw().call({g::canvasPath, "addtag", "pair", "withtag", a});
  g::remove_from_screen(a);
  EXPECT_EQ(allItems().size(), 2u);
  g::line({0, 0}, {7, 7});
  // Clearing deletes every item and then draws a new background in the window's colour.
  g::clear_screen();
  const auto items = allItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(itemOption(std::stoll(items[0]), "-fill"), "#102030");
  const g::ItemId tagged = g::line({0, 0}, {8, 8});
  tkw().call({g::canvasPath, "addtag", "gone", "withtag", tagged});
  // A tag string removes every item carrying that tag.
  g::remove_from_screen(std::string("gone"));
  EXPECT_EQ(allItems().size(), 1u);
}

TEST_F(GraphicsWindow, ImagesShowAFileAndGoWithTheirItem) {
  const auto file = std::filesystem::temp_directory_path() / ("gfx_image_" + std::to_string(::getpid()) + ".ppm");
  {
    std::ofstream ppm(file, std::ios::binary);
    ppm << "P6 3 2 255\n";
    // This writes a binary PPM of 3 by 2 pixels, each pure red.
    for (int i = 0; i < 6; ++i) ppm << '\xff' << '\0' << '\0';
  }
  const g::ItemId id = g::image({12, 34}, file.string());
  // The file is deleted right after the image is created, so the later checks show that the
  // picture was read when the item was made.
  std::filesystem::remove(file);
  EXPECT_EQ(tkw().call({g::canvasPath, "type", id}), "image");
  EXPECT_THAT(coords(id), ElementsAre(12, 34));
  EXPECT_EQ(itemOption(id, "-anchor"), "nw");
  const std::string photo = itemOption(id, "-image");
  EXPECT_EQ(tkw().callInt({"image", "width", photo}), 3);
  g::remove_from_screen(id);
  // Removing the item also deletes its photo image from Tk, so the image name is no longer listed.
  EXPECT_EQ(tkw().callInt({"lsearch", tkw().call({"image", "names"}), photo}), -1);
  // A missing file fails inside Tk and surfaces as the binding's Error type.
  EXPECT_THROW(g::image({0, 0}, "/nonexistent/picture.ppm"), mdplab::tk::Error);
}

// Less than a millisecond still runs the event loop: a queued event is handled.
TEST_F(GraphicsWindow, SubMillisecondSleepRunsTheEventLoopOnce) {
  tkw().call({"focus", "-force", "."});
  tkw().update();
  // The key event is queued at the tail of Tk's event queue, so it is handled only when the event
  // loop runs.
  tkw().call({"event", "generate", ".", "<KeyPress>", "-keysym", "space", "-when", "tail"});
  g::sleep(0.0004);
  EXPECT_THAT(g::keys_waiting(), ElementsAre("space"));
  // keys_waiting empties its list when read, so a second call returns nothing.
  EXPECT_TRUE(g::keys_waiting().empty());  // collected
}

TEST_F(GraphicsWindow, ClicksComeLeftThenRightThenControlLeft) {
  mdplab::tk::Interpreter& tk = tkw();
  // The clicks are queued in the order right, left, control-left, middle, and then read back in
  // the order left, right, control-left.
  tk.call({"event", "generate", g::canvasPath, "<ButtonPress-3>", "-x", 30, "-y", 40, "-when", "tail"});
  tk.call({"event", "generate", g::canvasPath, "<ButtonPress-1>", "-x", 10, "-y", 20, "-when", "tail"});
  // The state value 4 marks the Control modifier, which turns a left click into "ctrl_left".
  tk.call({"event", "generate", g::canvasPath, "<ButtonPress-1>", "-x", 50, "-y", 60, "-state", 4 /* Control */,
           "-when", "tail"});
  tk.call({"event", "generate", g::canvasPath, "<ButtonPress-2>", "-x", 70, "-y", 80, "-when", "tail"});
  using Click = std::pair<g::Point, std::string>;
  EXPECT_EQ(g::wait_for_click(), (Click{{10, 20}, "left"}));
  // The later middle click replaced the right one in the right-click slot.
  EXPECT_EQ(g::wait_for_click(), (Click{{70, 80}, "right"}));
  EXPECT_EQ(g::wait_for_click(), (Click{{50, 60}, "ctrl_left"}));
}

TEST_F(GraphicsWindow, RealMouseClicks) {
  XServer x;
  const auto window = x.findWindow(title);
  ASSERT_TRUE(window);
  const std::string id = std::to_string(*window);
  // xdotool moves the real pointer relative to the window and presses button 3, which is reported
  // as "right" at those window coordinates.
  ASSERT_TRUE(xdotool("mousemove --window " + id + " --sync 25 35 click 3"));
  ASSERT_TRUE(xdotool("mousemove --window " + id + " --sync 45 55 keydown ctrl click 1 keyup ctrl"));
  using Click = std::pair<g::Point, std::string>;
  EXPECT_EQ(g::wait_for_click(), (Click{{25, 35}, "right"}));
  EXPECT_EQ(g::wait_for_click(), (Click{{45, 55}, "ctrl_left"}));
}

TEST_F(GraphicsWindow, HeldKeysInTheOrderTheyWentDown) {
  focusWindow();
  ASSERT_TRUE(xdotool("keydown Left keydown Down"));
  // keys_pressed and wait_for_keys list held keys in the order they went down.
  EXPECT_THAT(g::wait_for_keys(), ElementsAre("Left", "Down"));
  // Still held: the next wait returns after one poll.
  EXPECT_THAT(g::wait_for_keys(), ElementsAre("Left", "Down"));
  ASSERT_TRUE(xdotool("keyup Left"));
  g::sleep(0.05);
  // The short sleeps let the event loop take in the release events before the held keys are
  // queried.
  EXPECT_THAT(g::keys_pressed(), ElementsAre("Down"));
  ASSERT_TRUE(xdotool("keyup Down key q"));
  g::sleep(0.05);
  EXPECT_TRUE(g::keys_pressed().empty());
  // Released keys stay waiting until collected, each once.
  EXPECT_THAT(g::keys_waiting(), ElementsAre("Left", "Down", "q"));
  EXPECT_TRUE(g::keys_waiting().empty());
}

TEST_F(GraphicsWindow, FocusChangesForgetHeldKeys) {
  focusWindow();
  ASSERT_TRUE(xdotool("keydown Up"));
  g::sleep(0.05);
  EXPECT_THAT(g::keys_pressed(), ElementsAre("Up"));
  // Moving the focus to the root window clears both the held keys and the waiting keys.
  ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(XServer().root())));
  g::sleep(0.05);
  EXPECT_TRUE(g::keys_pressed().empty());
  EXPECT_TRUE(g::keys_waiting().empty());
  ASSERT_TRUE(xdotool("keyup Up"));  // a release of a forgotten key is ignored
  g::sleep(0.05);
  EXPECT_TRUE(g::keys_pressed().empty());
}

TEST(Toolkit, RemapArrows) {
  struct Case {
    const char* character;
    int keycode;
    const char* expected;
  };
  // When the keycode is one of the listed ones, it decides the letter whatever the character is
  // ("x" with 101 gives "a"). Any other keycode, like 12, keeps the character.
  for (const Case& c :
       {Case{"", 37, "a"}, Case{"x", 101, "a"}, Case{"", 38, "w"}, Case{"", 99, "w"}, Case{"", 39, "d"},
        Case{"", 102, "d"}, Case{"", 40, "s"}, Case{"", 104, "s"}, Case{"w", 40, "w"}, Case{"q", 12, "q"}}) {
    g::KeyEvent event{c.character, c.keycode};
    g::remap_arrows(event);
    EXPECT_EQ(event.character, c.expected) << c.character << " " << c.keycode;
  }
}

TEST_F(GraphicsWindow, WritePostscriptNamesTheCanvasItems) {
  g::polygon({{10, 10}, {100, 10}, {100, 100}}, "#ff0000");
  g::text({50, 150}, "#ffffff", "caption");
  const auto file = std::filesystem::temp_directory_path() / ("gfx_" + std::to_string(::getpid()) + ".ps");
  // The file is filled with other text first, so the check for "old contents" below shows that it
  // is overwritten, not appended to.
  std::ofstream(file) << "old contents";
  g::writePostscript(file.string());
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string postscript = text.str();
  std::filesystem::remove(file);
  const auto contains = [&postscript](const std::string& part) { return postscript.find(part) != std::string::npos; };
  EXPECT_EQ(postscript.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Tk Canvas Widget\n", 0), 0u);
  // The title names the canvas path, which is ".c".
  EXPECT_TRUE(contains("%%Title: Window .c\n"));
  EXPECT_TRUE(contains("%%BoundingBox: "));
  // Tk writes colours as fractions, so the red polygon's #ff0000 appears as 1.000 0.000 0.000.
  EXPECT_TRUE(contains("1.000 0.000 0.000 setrgbcolor"));  // the red polygon
  EXPECT_TRUE(contains("[(caption)]"));                    // the text item
  EXPECT_TRUE(contains("%%EOF"));
  EXPECT_EQ(postscript.find("old contents"), std::string::npos);
  EXPECT_GT(postscript.size(), 2000u);
  // A file that cannot be created is reported as a runtime_error.
  EXPECT_THROW(g::writePostscript("/nonexistent/dir/out.ps"), std::runtime_error);
}

// The close button during end_graphics' last second is reported, and the program goes on.
TEST_F(GraphicsWindow, EndGraphicsCatchesTheCloseRequest) {
  XServer x;
  const auto window = x.findWindow(title);
  ASSERT_TRUE(window);
  // The close request is sent before end_graphics, so it is already pending when end_graphics
  // waits.
  x.pressCloseButton(*window);
  testing::internal::CaptureStdout();
  g::end_graphics();
  // The close request reaches end_graphics as an exit request, which is printed to standard output
  // instead of ending the program.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Ending graphics raised an exception: exit request with status 0\n");
  EXPECT_FALSE(g::windowOpen());
  EXPECT_FALSE(x.findWindow(title, std::chrono::milliseconds(0)));
}

// Anywhere else, the close button ends the program with status 0: the wait
// that handles it throws the end, once Tk has returned.
TEST(ToolkitEnd, CloseButtonEndsTheProgramWithZero) {
  g::begin_graphics(200, 100, "#000000", "Close me");
  XServer x;
  // The dereference assumes the window is found; the test has no ASSERT here.
  x.pressCloseButton(*x.findWindow("Close me"));
  try {
    // A five-second sleep gives the close request time to be handled; the wait then throws
    // ProgramEnd.
    g::sleep(5);
    ADD_FAILURE() << "the wait went on to its end";
  } catch (const mdplab::core::ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
}

}  // namespace
