#pragma once
// Picture: the items a canvas's last redraw left, bottom first, and where the
// items of the next redraw go among them, so that the canvas ends as a fresh
// drawing of the next redraw would leave it while most items stay.
//
// The next redraw's items are placed one by one, in drawing order. An item of
// the same shape as one further up the last redraw's items keeps that item
// (to be repainted where its paint differs), and the items passed over on the
// way are dropped. Any other item is new and goes just below the first item
// not yet passed (on top when there is none), which puts it above everything
// placed before it and below everything placed after it.
#include <cstddef>
#include <vector>

#include "mdplab/gridworld_ui/itemLook.hpp"

namespace mdplab::gridworld_ui {

class Picture {
 public:
  using ItemId = long long;

  // Where one item of the next redraw goes.
  struct Place {
    const ItemLook* kept = nullptr;  // the kept item's last look; nullptr for a new item
    ItemId id = 0;                   // the kept item
    ItemId below = 0;                // a new item goes just below this one (0: on top)
  };

  // Starts placing the items of a redraw against those of the last one.
  void begin();
  Place place(const ItemLook& look);
  // Records the item that now shows the look just placed.
  void add(ItemId id, ItemLook look);
  // Ends the redraw; returns the last redraw's items that were not kept.
  std::vector<ItemId> finish();
  // The canvas no longer shows a redraw as drawn: the next one has nothing to keep.
  void forget();

 private:
  struct Item {
    ItemId id;
    ItemLook look;
  };

  std::vector<Item> last_;
  std::size_t next_ = 0;  // the first item of last_ not yet kept or passed over
  std::vector<ItemId> dropped_;
  std::vector<Item> drawn_;
};

}  // namespace mdplab::gridworld_ui
