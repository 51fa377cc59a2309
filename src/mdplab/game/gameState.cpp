/*
 * Equality and order of handles go through the states' data, with the hash stored at construction
 * used as a cheap first test.
 */
#include "mdplab/game/gameState.hpp"

namespace mdplab::game {

GameStateRef::GameStateRef(std::shared_ptr<const GameState> state)
    : state_(std::move(state)), hash_(state_ ? state_->data().hash() : 0) {}

std::string GameStateRef::toString() const { return state_ ? state_->data().toString() : "(no state)"; }

bool operator==(const GameStateRef& a, const GameStateRef& b) {
  // The same pointer, including two empty handles, is equal without looking at the data.
  if (a.state_ == b.state_) return true;
  // Different hashes mean different data, so the full comparison is skipped.
  if (!a.state_ || !b.state_ || a.hash_ != b.hash_) return false;
  return a.state_->data() == b.state_->data();
}

std::partial_ordering operator<=>(const GameStateRef& a, const GameStateRef& b) {
  if (a.state_ == b.state_) return std::partial_ordering::equivalent;
  if (!a.state_ || !b.state_) return a.state_ ? std::partial_ordering::greater : std::partial_ordering::less;
  return a.state_->data() <=> b.state_->data();
}

std::ostream& operator<<(std::ostream& out, const GameStateRef& state) { return out << state.toString(); }

}  // namespace mdplab::game
