// Redrawing a canvas in place under Xvfb: whatever the last redraw left, the
// canvas ends with the items a fresh drawing leaves, in the same stacking
// order, and Tk is asked only for what changed.
#include "mdplab/gridworld_ui/canvas.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "canvas.hpp"

using mdplab::gridworld_ui::Canvas;

namespace {

// One item of a test picture; the items overlap, so their order shows.
struct Item {
  // Any kind other than "square", "dot" or "text" falls through to the final else in draw and
  // becomes a line, so only these four are used.
  std::string kind;  // "square", "dot", "text" or "line"
  // Left edge of the item. Every shape spans x to x + 30 across and 10 to 40 down, so items whose
  // x differ by less than 30 overlap and their stacking order becomes visible.
  double x;
  std::string color;
  std::string text = "";
};
using Picture = std::vector<Item>;

// Makes one Canvas call per item in picture order, so each item is stacked above every item before
// it.
void draw(Canvas& canvas, const Picture& picture) {
  for (const Item& item : picture) {
    const double x = item.x;
    if (item.kind == "square")
      canvas.polygon({{x, 10}, {x + 30, 10}, {x + 30, 40}, {x, 40}}, item.color, item.color, true, false);
    else if (item.kind == "dot")
      canvas.circle({x + 15, 25}, 8, item.color, item.color);
    else if (item.kind == "text")
      canvas.text({x, 25}, item.color, item.text, "Courier", -14, "bold", "w");
    else
      canvas.line({x, 10}, {x + 30, 40}, item.color);
  }
}

// All test redraws pass the same layout name unless told otherwise. AnotherLayoutDrawsAfresh shows
// that a different name gets entirely new item ids.
void redraw(Canvas& canvas, const Picture& picture, const std::string& layout = "test") {
  canvas.redraw(layout, [&] { draw(canvas, picture); });
}

void open(Canvas& canvas) { canvas.open(200, 60, "#000000", "Redraw test"); }

// What a fresh canvas holds after one redraw of the picture.
std::vector<std::string> fresh(const Picture& picture) {
  // canvas::items reads whatever canvas sits at graphicsUtils::canvasPath, so the items are read
  // while this local Canvas is still in scope.
  Canvas canvas;
  open(canvas);
  redraw(canvas, picture);
  return canvas::items();
}

// The Tk commands the action runs.
template <class Action>
std::uint64_t commands(Canvas& canvas, Action action) {
  // Returns the difference between the window's command counter before and after the action, which
  // is the number of Tk calls the action made.
  const std::uint64_t before = canvas.window().commandCount();
  action();
  return canvas.window().commandCount() - before;
}

// The square at 0 and the square at 20 overlap. The text starts inside the first square, the dot
// is centred at (35, 25) over the second square, and the line starts at 40.
const Picture base = {{"square", 0, "#ff0000"},
                      {"text", 5, "#ffffff", "one"},
                      {"square", 20, "#00ff00"},
                      {"dot", 20, "#0000ff"},
                      {"line", 40, "#ffff00"}};

TEST(CanvasRedraw, EndsAsAFreshDrawingWould) {
  struct Case {
    const char* name;
    Picture before, after;
  };
  // Placed at x = 10, the dot overlaps both squares, so where it lands in the stacking order
  // changes the result.
  const Item extra{"dot", 10, "#ff00ff"};
  const std::vector<Case> cases = {
      {"the same again", base, base},
      {"new colours and text",
       base,
       {{"square", 0, "#880000"}, {"text", 5, "#888888", "two"}, {"square", 20, "#00ff00"},
        {"dot", 20, "#000088"}, {"line", 40, "#ffff00"}}},
      {"an item added at the bottom", base, {extra, base[0], base[1], base[2], base[3], base[4]}},
      {"an item added in the middle", base, {base[0], base[1], extra, base[2], base[3], base[4]}},
      {"an item added on top", base, {base[0], base[1], base[2], base[3], base[4], extra}},
      {"the bottom item gone", base, {base[1], base[2], base[3], base[4]}},
      {"a middle item gone", base, {base[0], base[1], base[3], base[4]}},
      {"the top item gone", base, {base[0], base[1], base[2], base[3]}},
      {"an item moved", base, {base[0], base[1], base[2], {"dot", 0, "#0000ff"}, base[4]}},
      {"two items swapped", base, {base[1], base[0], base[2], base[3], base[4]}},
      {"the first and last swapped", base, {base[4], base[1], base[2], base[3], base[0]}},
      {"an item twice, then once", {base[0], base[0], base[1]}, {base[0], base[1]}},
      {"an item once, then twice", {base[0], base[1]}, {base[0], base[1], base[0]}},
      {"nothing, then a picture", {}, base},
      {"a picture, then nothing", base, {}},
      {"nothing alike", base, {{"line", 0, "#ffffff"}, {"text", 50, "#ff0000", "x"}}},
  };
  // Each case redraws twice under the same layout name, so the second redraw edits the first one's
  // items in place instead of starting over.
  for (const Case& c : cases) {
    Canvas canvas;
    open(canvas);
    redraw(canvas, c.before);
    redraw(canvas, c.after);
    const std::vector<std::string> inPlace = canvas::items();
    // The in-place items are already captured, and this canvas is closed before fresh opens
    // another at the same canvas path.
    canvas.close();
    EXPECT_EQ(inPlace, fresh(c.after)) << c.name;
  }
}

TEST(CanvasRedraw, AsksTkOnlyForWhatChanged) {
  Canvas canvas;
  open(canvas);
  redraw(canvas, base);
  // These ids are recorded so the check below can show that in-place edits kept every original
  // item.
  const std::vector<std::string> ids = canvas.window().callList({Canvas::path, "find", "all"});
  // An identical picture must send Tk nothing at all.
  EXPECT_EQ(commands(canvas, [&] { redraw(canvas, base); }), 0u) << "the same picture again";
  Picture recoloured = base;
  recoloured[1].color = base[3].color;  // a colour Tk has loaded
  recoloured[1].text = "two";
  // Both the text and the fill of one item change, yet exactly one command is expected, so the two
  // options must be sent together.
  EXPECT_EQ(commands(canvas, [&] { redraw(canvas, recoloured); }), 1u) << "one text and its colour";
  EXPECT_EQ(canvas.window().callList({Canvas::path, "find", "all"}), ids) << "every item kept";
  // Two items, base[1] and base[4], disappear at once, and that deletion must cost only one
  // command.
  EXPECT_EQ(commands(canvas, [&] { redraw(canvas, {base[0], base[2], base[3]}); }), 1u)
      << "two items deleted at once";
}

// Same picture, different layout name. The item count stays the same, but none of the new ids may
// appear in the old set, so nothing is reused.
TEST(CanvasRedraw, AnotherLayoutDrawsAfresh) {
  Canvas canvas;
  open(canvas);
  redraw(canvas, base, "one");
  const std::vector<std::string> before = canvas.window().callList({Canvas::path, "find", "all"});
  redraw(canvas, base, "two");
  const std::vector<std::string> after = canvas.window().callList({Canvas::path, "find", "all"});
  ASSERT_EQ(after.size(), before.size());
  for (const std::string& id : after) EXPECT_THAT(before, testing::Not(testing::Contains(id)));
}

// The lowest item above the background.
Canvas::ItemId bottomItem(Canvas& canvas) {
  // Index 0 of "find all" is the background polygon, which canvas::items also skips. at(1) throws
  // if the canvas holds nothing else.
  return std::stoll(canvas.window().callList({Canvas::path, "find", "all"}).at(1));
}

// Whatever else changed the canvas, the next redraw leaves a fresh drawing.
TEST(CanvasRedraw, ChangesBetweenRedrawsAreUndone) {
  struct Case {
    const char* name;
    void (*change)(Canvas&);
  };
  const Case cases[] = {
      {"an item drawn outside a redraw", [](Canvas& c) { c.line({0, 0}, {100, 50}); }},
      {"an item removed", [](Canvas& c) { c.remove(bottomItem(c)); }},
      {"an item raised", [](Canvas& c) { c.raise(bottomItem(c)); }},
      {"an item recoloured", [](Canvas& c) { c.changeColor(bottomItem(c), "#010101"); }},
      {"everything cleared", [](Canvas& c) { c.clear(); }},
  };
  const std::vector<std::string> expected = fresh(base);
  for (const Case& c : cases) {
    Canvas canvas;
    open(canvas);
    redraw(canvas, base);
    // The change is made outside any redraw, between two redraws of the same layout name.
    c.change(canvas);
    redraw(canvas, base);
    EXPECT_EQ(canvas::items(), expected) << c.name;
  }
}

// Each change is a non-drawing call made inside a redraw's drawing function: a clear, a raise, a
// polygon given an existing id, or a nested redraw. Each must throw logic_error, and the next
// normal redraw must still match a fresh drawing.
TEST(CanvasRedraw, OnlyDrawingDuringARedraw) {
  const std::vector<std::string> expected = fresh(base);
  const std::vector<void (*)(Canvas&, Canvas::ItemId)> changes = {
      [](Canvas& c, Canvas::ItemId) { c.clear(); },
      [](Canvas& c, Canvas::ItemId id) { c.raise(id); },
      [](Canvas& c, Canvas::ItemId id) { c.polygon({{0, 0}, {1, 1}, {0, 1}}, "#ffffff", "#ffffff", true, true, id); },
      [](Canvas& c, Canvas::ItemId) { c.redraw("inner", [] {}); },
  };
  for (const auto& change : changes) {
    Canvas canvas;
    open(canvas);
    // A line drawn before any redraw. Its id is what the raise and polygon changes target.
    const Canvas::ItemId other = canvas.line({0, 0}, {5, 5});
    EXPECT_THROW(canvas.redraw("test", [&] { change(canvas, other); }), std::logic_error);
    redraw(canvas, base);
    EXPECT_EQ(canvas::items(), expected);
  }
}

TEST(CanvasRedraw, AFailedRedrawLeavesTheNextOneFresh) {
  const std::vector<std::string> expected = fresh(base);
  Canvas canvas;
  open(canvas);
  redraw(canvas, base);
  EXPECT_THROW(canvas.redraw("test",
                             [&] {
                               // Half the picture is drawn, out of order, before the exception
                               // escapes from redraw.
                               draw(canvas, {base[4], base[0]});
                               throw std::runtime_error("failure halfway");
                             }),
               std::runtime_error);
  redraw(canvas, base);
  EXPECT_EQ(canvas::items(), expected);
}

}  // namespace
