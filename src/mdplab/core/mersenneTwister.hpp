#pragma once
// MersenneTwister: the 32-bit Mersenne Twister, seed for seed and word for
// word the generator std::mt19937 is, but regenerating and tempering its
// block of 624 words in one vectorised pass, so that a draw is one load and
// one compare. Every draw of the system takes its words from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace mdplab::core {

namespace detail {
// The pass that twists a block of 624 state words in place and writes
// their tempered words, in groups of four lanes or of eight (eight only
// where hasEightLanes()). The engine takes the widest; tests take both.
void twistAndTemperBlock(std::uint32_t* state, std::uint32_t* tempered, bool eightLanes);
bool hasEightLanes();
}  // namespace detail

class MersenneTwister {
 public:
  using result_type = std::uint32_t;
  static constexpr std::size_t state_size = 624;
  static constexpr result_type default_seed = 5489u;

  MersenneTwister() : MersenneTwister(default_seed) {}
  explicit MersenneTwister(result_type value) { seed(value); }

  // std::mt19937's seeding: the same 624 words, the block used up.
  void seed(result_type value = default_seed);

  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return 0xffffffffu; }

  [[gnu::always_inline]] result_type operator()() {
    if (next_ >= state_size) [[unlikely]]
      regenerate();
    return tempered_[next_++];
  }

  void discard(unsigned long long count);

  // Equal when the next words are the same: the state words and the place in them.
  friend bool operator==(const MersenneTwister& a, const MersenneTwister& b) {
    return a.next_ == b.next_ && a.state_ == b.state_;
  }

  // The standard text form of the state (the 624 words, then the place in
  // them, separated by spaces), which std::mt19937 writes and reads too.
  friend std::ostream& operator<<(std::ostream& out, const MersenneTwister& engine);
  // Reads that form; a place beyond 624 fails the stream and leaves the engine as it was.
  friend std::istream& operator>>(std::istream& in, MersenneTwister& engine);

 private:
  // Twists the state into the next block and tempers it for output.
  [[gnu::noinline]] void regenerate();
  // The tempered words of the block the state holds.
  void temperBlock();

  alignas(64) std::array<std::uint32_t, state_size> state_{};
  alignas(64) std::array<std::uint32_t, state_size> tempered_{};
  std::size_t next_ = state_size;
};

}  // namespace mdplab::core
