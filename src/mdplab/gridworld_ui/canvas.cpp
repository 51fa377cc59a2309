/*
 * Drives one Tk canvas widget through its window's interpreter, turning drawing calls into lists
 * of Tcl words. Every drawing call goes through draw. Outside a redraw, draw simply creates the
 * item. Inside a redraw, draw asks the Picture whether an item of the same shape from the last
 * redraw can be kept and repainted instead. Every other change goes through changed, which throws
 * during a redraw and otherwise forgets the picture and layout, so the next redraw clears first.
 * Fixed command words, fonts and colours are cached as kept words for the window's life, and each
 * font and colour is pinned on a hidden second canvas.
 */
#include "mdplab/gridworld_ui/canvas.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace mdplab::gridworld_ui {
namespace {

// The canvas whose window is open: Tk runs one interpreter at a time.
Canvas* activeCanvas = nullptr;

// The second canvas, never shown, whose items keep fonts and colours loaded.
constexpr const char* pinCanvas = ".pins";

// A screen distance for an item option: Tk reads item options as text, and a
// whole number needs no shortest-digits printing on the way.
tk::Word distance(double pixels) {
  // A whole value such as 2.0 goes over as the integer 2; only a fraction such as 2.5 is passed as
  // a double.
  const auto whole = static_cast<long long>(pixels);
  if (static_cast<double>(whole) == pixels) return tk::Word(whole);
  return tk::Word(pixels);
}

// Tk's start and extent of an arc from (start, end) angles.
std::pair<double, double> arcAngles(std::optional<Canvas::Endpoints> endpoints) {
  // With no endpoints the arc runs from 0 to 359 degrees. The end is moved up by whole turns until
  // it is not before the start, so (300, 60) gives start 300 and extent 120.
  auto [start, end] = endpoints.value_or(Canvas::Endpoints{0, 359});
  while (start > end) end += 360;
  return {start, end - start};
}

std::vector<double> arcBox(Canvas::Point pos, double r) {
  const auto [x, y] = pos;
  // The box reaches one pixel further left and up than right and down: centre (50, 50) with r 10
  // gives 39, 39, 60, 60.
  return {x - r - 1, y - r - 1, x + r, y + r};
}

std::vector<double> flat(const std::vector<Canvas::Point>& points) {
  std::vector<double> out;
  out.reserve(2 * points.size());
  // Tk takes coordinates as one flat x, y, x, y sequence, so (1, 2), (3, 4) becomes 1, 2, 3, 4.
  for (const auto& [x, y] : points) out.insert(out.end(), {x, y});
  return out;
}

}  // namespace

void Canvas::Input::clearKeys() {
  keysDown.clear();
  keysWaiting.clear();
  gotRelease = false;
}

Canvas::~Canvas() { close(); }

Canvas* Canvas::active() { return activeCanvas; }

void Canvas::open(double width, double height, const std::string& color, const std::string& title) {
  // Only one interpreter may run, so any open window, this one's included, is closed before a new
  // one is made.
  if (activeCanvas) activeCanvas->close();
  // The background polygon's far corner is the last pixel, one less than the size.
  canvasXs_ = width - 1;
  canvasYs_ = height - 1;
  bgColor_ = color;
  root_ = std::make_unique<tk::Interpreter>();
  // Set before the setup calls so that the close in the catch clears it again.
  activeCanvas = this;
  tk::Interpreter& tk = *root_;
  try {
    tk.call({"wm", "title", ".", title});
    tk.call({"wm", "resizable", ".", 0, 0});
    tk.call({"canvas", path, "-width", width, "-height", height, "-highlightthickness", 0, "-borderwidth", 0});
    tk.call({"pack", path});
    tk.call({"canvas", pinCanvas});
    drawBackground();
  } catch (...) {
    // A failed setup call leaves no half-made window open and no active canvas behind.
    close();
    throw;
  }
}

void Canvas::close() {
  redrawing_ = false;
  // Forgetting the picture and layout makes the first redraw after a reopen clear and draw afresh.
  picture_.forget();
  layout_.reset();
  // The cached words, fonts and colours were kept in this interpreter, so they are dropped along
  // with it.
  words_.clear();
  fonts_.clear();
  colors_.clear();
  images_.clear();
  root_.reset();
  input_.clearKeys();
  input_.leftClick.reset();
  input_.rightClick.reset();
  input_.ctrlLeftClick.reset();
  if (activeCanvas == this) activeCanvas = nullptr;
}

tk::Interpreter& Canvas::window() {
  if (!root_) throw std::runtime_error("no graphics window is open");
  return *root_;
}

void Canvas::clear() {
  // changed throws during a redraw; otherwise it forgets the last picture, so the next redraw
  // starts afresh.
  changed();
  tk::Interpreter& tk = window();
  tk.call({path, "delete", "all"});
  // Deleting the items leaves their photo images in Tk, so each photo in images_ is deleted by
  // name.
  for (const auto& [item, photo] : images_) tk.call({"image", "delete", photo});
  images_.clear();
  drawBackground();
}

void Canvas::refresh() { window().updateIdleTasks(); }

void Canvas::redraw(std::string_view layout, const std::function<void()>& draw) {
  if (redrawing_) throw std::logic_error("a canvas redraw cannot start during another");
  // The canvas is cleared when the layout differs, or after any change since the last redraw,
  // because changed resets layout_. Then no item is kept.
  if (layout_ != layout) clear();
  picture_.begin();
  // The layout is recorded before drawing; if drawing throws, the catch resets it through changed.
  layout_ = std::string(layout);
  redrawing_ = true;
  try {
    draw();
    redrawing_ = false;
    // Items from the last redraw that this one did not reuse are deleted in a single Tcl command.
    const std::vector<ItemId> dropped = picture_.finish();
    if (!dropped.empty()) {
      tk::Words words{word(path), word("delete")};
      words.insert(words.end(), dropped.begin(), dropped.end());
      window().call(words);
    }
  } catch (...) {
    // What the canvas shows is no known picture: the next redraw starts afresh.
    redrawing_ = false;
    // Runs only after redrawing_ is false, since changed throws while a redraw is under way.
    changed();
    throw;
  }
}

Canvas::ItemId Canvas::polygon(const std::vector<Point>& coords, const std::string& outlineColor,
                               std::optional<std::string> fillColor, bool filled, bool smoothed, ItemId behind,
                               double width) {
  // An unfilled polygon gets an empty fill, which Tk draws as no fill. A filled one with no fill
  // colour takes the outline colour.
  std::string fill = filled ? fillColor.value_or(outlineColor) : std::string();
  return draw({.shape = {.type = ItemLook::Type::Polygon, .coords = flat(coords), .width = width, .smooth = smoothed},
               .paint = {.outline = outlineColor, .fill = std::move(fill)}},
              behind);
}

Canvas::ItemId Canvas::circle(Point pos, double r, const std::string& outlineColor, const std::string& fillColor,
                              std::optional<Endpoints> endpoints, const std::string& style, double width) {
  const auto [start, extent] = arcAngles(endpoints);
  return draw({.shape = {.type = ItemLook::Type::Arc,
                         .coords = arcBox(pos, r),
                         .width = width,
                         .start = start,
                         .extent = extent,
                         .style = style},
               .paint = {.outline = outlineColor, .fill = fillColor}});
}

Canvas::ItemId Canvas::image(Point pos, const std::string& file) {
  changed();
  tk::Interpreter& tk = window();
  // The photo is made first. If placing its item fails, the photo is deleted so that no image is
  // left without an item.
  const std::string photo = tk.call({"image", "create", "photo", "-file", file});
  try {
    const ItemId id = tk.callInt({path, "create", "image", pos.first, pos.second, "-anchor", "nw", "-image", photo});
    // Recorded so that removing the item or clearing the canvas also deletes its photo.
    images_.emplace(id, photo);
    return id;
  } catch (...) {
    tk.call({"image", "delete", photo});
    throw;
  }
}

Canvas::ItemId Canvas::text(Point pos, const std::string& color, const std::string& contents,
                            const std::string& font, int size, const std::string& style, const std::string& anchor) {
  // The look stores only the font's cache key; create looks the kept font word up by that key.
  return draw({.shape = {.type = ItemLook::Type::Text,
                         .coords = {pos.first, pos.second},
                         .font = Canvas::font(font, std::to_string(size), style).first,
                         .anchor = anchor},
               .paint = {.fill = color, .text = contents}});
}

Canvas::ItemId Canvas::line(Point here, Point there, const std::string& color, double width) {
  return draw({.shape = {.type = ItemLook::Type::Line,
                         .coords = {here.first, here.second, there.first, there.second},
                         .width = width},
               .paint = {.fill = color}});
}

void Canvas::changeText(ItemId id, const std::string& newText, std::optional<std::string> font, int size,
                        const std::string& style) {
  changed();
  tk::Interpreter& tk = window();
  tk.call({path, "itemconfigure", id, "-text", newText});
  if (font)
    tk.call({path, "itemconfigure", id, "-font", Canvas::font(*font, "-" + std::to_string(size), style).second});
}

void Canvas::changeColor(ItemId id, const std::string& newColor) {
  changed();
  window().call({path, "itemconfigure", id, "-fill", colorWord(newColor)});
}

void Canvas::edit(ItemId id, const std::vector<std::pair<std::string, tk::Word>>& options) {
  changed();
  tk::Words words{path, "itemconfigure", id};
  // Each option name gets a leading dash: {"fill", w} becomes -fill w.
  for (const auto& [name, value] : options) {
    words.emplace_back("-" + name);
    words.push_back(value);
  }
  window().call(words);
}

void Canvas::setArc(ItemId id, std::optional<Endpoints> endpoints) {
  changed();
  const auto [start, extent] = arcAngles(endpoints);
  if (std::filesystem::exists("flag"))
    window().call({path, "itemconfigure", id, "-extent", extent});
  else
    window().call({path, "itemconfigure", id, "-start", start, "-extent", extent});
}

std::vector<double> Canvas::coords(ItemId item) {
  std::vector<double> values;
  // Tk returns the coordinates as text, and each one is parsed with std::stod.
  for (const std::string& value : window().callList({path, "coords", item})) values.push_back(std::stod(value));
  return values;
}

void Canvas::setCoords(ItemId item, const std::vector<double>& values) {
  changed();
  // The values go over as one list word, the form canvas coords takes.
  tk::Words list(values.begin(), values.end());
  window().call({path, "coords", item, std::move(list)});
}

void Canvas::raise(ItemId item) {
  changed();
  window().call({path, "raise", item});
}

void Canvas::remove(ItemId item) {
  changed();
  window().call({path, "delete", item});
  // Only image items are in images_; for those the photo is deleted too.
  forgetImage(item);
}

void Canvas::remove(const std::string& tag) {
  changed();
  tk::Interpreter& tk = window();
  // The ids are looked up before the delete, since the tag finds nothing afterwards, and each
  // image's photo is freed.
  for (const std::string& id : tk.callList({path, "find", "withtag", tag})) forgetImage(std::stoll(id));
  tk.call({path, "delete", tag});
}

void Canvas::writePostscript(const std::string& filename) {
  const std::string postscript = window().call({path, "postscript", "-pageanchor", "sw", "-y", "0.c", "-x", "0.c"});
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write the PostScript file \"" + filename + "\"");
  out << postscript;
  out.close();
  // The stream is checked after opening and again after closing, so a failed open and a failed
  // write both throw.
  if (!out) throw std::runtime_error("cannot write the PostScript file \"" + filename + "\"");
}

tk::Word Canvas::word(std::string_view text) {
  // std::less<> lets a string_view find an entry without building a std::string; a miss keeps a
  // new word in the interpreter.
  auto found = words_.find(text);
  if (found == words_.end()) found = words_.emplace(std::string(text), window().keep(tk::Word(text))).first;
  return found->second;
}

const std::pair<const std::string, tk::Word>& Canvas::font(const std::string& family, const std::string& size,
                                                           const std::string& style) {
  // Family, size and style are joined with newlines to form the cache key.
  const std::string key = family + '\n' + size + '\n' + style;
  auto found = fonts_.find(key);
  if (found == fonts_.end()) {
    tk::Interpreter& tk = window();
    found = fonts_.emplace(key, tk.keep(tk::Words{family, size, style})).first;
    // From its first use on, the font is held by a text item on the hidden canvas.
    tk.call({pinCanvas, "create", "text", 0, 0, "-font", found->second});
  }
  return *found;
}

// A colour as a kept word, its first use pinned (see pinCanvas).
tk::Word Canvas::colorWord(const std::string& name) {
  // An empty colour, which Tk treats as no fill, has nothing to load, so it is a plain word and is
  // not pinned.
  if (name.empty()) return word(name);
  auto found = colors_.find(name);
  if (found == colors_.end()) {
    tk::Interpreter& tk = window();
    found = colors_.emplace(name, tk.keep(tk::Word(name))).first;
    tk.call({pinCanvas, "create", "line", 0, 0, 0, 0, "-fill", found->second});
  }
  return found->second;
}

void Canvas::forgetImage(ItemId item) {
  const auto found = images_.find(item);
  if (found == images_.end()) return;
  window().call({"image", "delete", found->second});
  images_.erase(found);
}

Canvas::ItemId Canvas::draw(ItemLook look, ItemId behind) {
  // Outside a redraw the item is simply created, then lowered beneath behind when one is given.
  if (!redrawing_) {
    changed();
    const ItemId id = create(look);
    if (behind > 0) window().call({path, "lower", id, behind});
    return id;
  }
  if (behind > 0) throw std::logic_error("a canvas redraw cannot draw behind an item");
  // Inside a redraw the picture chooses. An item of the same shape from the last redraw is kept
  // and only its paint is updated. Otherwise a new item is created and lowered beneath place.below
  // so the stacking order matches a fresh drawing.
  const Picture::Place place = picture_.place(look);
  ItemId id = place.id;
  if (place.kept) {
    repaint(id, place.kept->paint, look.paint);
  } else {
    id = create(look);
    if (place.below > 0) window().call({word(path), word("lower"), id, place.below});
  }
  // The item is recorded either way, so the next redraw can keep it.
  picture_.add(id, std::move(look));
  return id;
}

Canvas::ItemId Canvas::create(const ItemLook& look) {
  const auto& [shape, paint] = look;
  // Indexed by the type's value, so this order must follow ItemLook::Type.
  static constexpr const char* types[] = {"polygon", "arc", "text", "line"};
  tk::Words words{word(path), word("create"), word(types[static_cast<int>(shape.type)])};
  // Twelve words covers the longest option list, the arc's six options and their values.
  words.reserve(words.size() + shape.coords.size() + 12);
  words.insert(words.end(), shape.coords.begin(), shape.coords.end());
  switch (shape.type) {
    case ItemLook::Type::Polygon:
      words.insert(words.end(), {word("-outline"), colorWord(paint.outline), word("-fill"), colorWord(paint.fill),
                                 word("-smooth"), shape.smooth ? 1 : 0, word("-width"), distance(shape.width)});
      break;
    case ItemLook::Type::Arc:
      words.insert(words.end(), {word("-outline"), colorWord(paint.outline), word("-fill"), colorWord(paint.fill),
                                 word("-start"), shape.start, word("-extent"), shape.extent, word("-style"),
                                 word(shape.style), word("-width"), distance(shape.width)});
      break;
    case ItemLook::Type::Text:
      words.insert(words.end(), {word("-fill"), colorWord(paint.fill), word("-text"), paint.text, word("-font"),
                                 fonts_.at(shape.font), word("-anchor"), word(shape.anchor)});
      break;
    case ItemLook::Type::Line:
      words.insert(words.end(), {word("-fill"), colorWord(paint.fill), word("-width"), distance(shape.width)});
      break;
  }
  return window().callInt(words);
}

// Sets only the options that differ: an unchanged item costs no request.
void Canvas::repaint(ItemId id, const ItemLook::Paint& was, const ItemLook::Paint& now) {
  // The shape already matched when the item was kept, so only its paint can differ.
  if (was == now) return;
  tk::Words words{word(path), word("itemconfigure"), id};
  if (now.outline != was.outline) words.insert(words.end(), {word("-outline"), colorWord(now.outline)});
  if (now.fill != was.fill) words.insert(words.end(), {word("-fill"), colorWord(now.fill)});
  if (now.text != was.text) words.insert(words.end(), {word("-text"), now.text});
  window().call(words);
}

void Canvas::changed() {
  if (redrawing_) throw std::logic_error("only drawing may change a canvas during a redraw");
  // Any such change means the canvas no longer shows the last picture, so the next redraw clears
  // first.
  picture_.forget();
  layout_.reset();
}

void Canvas::drawBackground() {
  // Covers the whole canvas in the background colour, outline included, from corner (0, 0) to the
  // last pixel.
  polygon({{0, 0}, {0, canvasYs_}, {canvasXs_, canvasYs_}, {canvasXs_, 0}}, bgColor_, bgColor_, true, false);
}

}  // namespace mdplab::gridworld_ui
