/*
 * Matches each redraw's items, in drawing order, against the last redraw's by shape. begin()
 * resets, place() and add() run once per item in that order, and finish() turns the drawn items
 * into last_ and returns the unkept ids.
 */
#include "mdplab/gridworld_ui/picture.hpp"

#include <utility>

namespace mdplab::gridworld_ui {

void Picture::begin() {
  next_ = 0;
  dropped_.clear();
  drawn_.clear();
}

Picture::Place Picture::place(const ItemLook& look) {
  for (std::size_t i = next_; i < last_.size(); ++i) {
    if (!(last_[i].look.shape == look.shape)) continue;
    for (std::size_t passed = next_; passed < i; ++passed) dropped_.push_back(last_[passed].id);
    next_ = i + 1;
    return {&last_[i].look, last_[i].id, 0};
  }
  // With no match nothing is passed over, so the new item goes just below last_[next_], or on top
  // (0) once every item is kept or passed.
  return {nullptr, 0, next_ < last_.size() ? last_[next_].id : 0};
}

void Picture::add(ItemId id, ItemLook look) { drawn_.push_back({id, std::move(look)}); }

std::vector<Picture::ItemId> Picture::finish() {
  for (std::size_t i = next_; i < last_.size(); ++i) dropped_.push_back(last_[i].id);
  std::swap(last_, drawn_);
  drawn_.clear();
  next_ = 0;
  return std::exchange(dropped_, {});
}

void Picture::forget() {
  last_.clear();
  begin();
}

}  // namespace mdplab::gridworld_ui
