#include "mdplab/core/mersenneTwister.hpp"

#include <cstring>
#include <istream>
#include <ostream>

#include "mdplab/core/wideVectors.hpp"

namespace mdplab::core {

namespace {

constexpr std::size_t n = MersenneTwister::state_size;
constexpr std::size_t shiftSize = 397;   // the twist reads the word this far ahead,
constexpr std::size_t back = n - shiftSize;  // which is this far behind, wrapped round
constexpr std::uint32_t upperMask = 0x80000000u;
constexpr std::uint32_t lowerMask = 0x7fffffffu;
constexpr std::uint32_t matrix = 0x9908b0dfu;

// Groups of words in one vector register: four in the SSE2 registers every
// x86-64 machine has, eight in AVX2 ones where the processor has them. The
// helpers take vectors by reference, which keeps 256-bit ones out of the
// calling convention of code built without them.
using Four = std::uint32_t __attribute__((vector_size(16)));
using Eight = std::uint32_t __attribute__((vector_size(32)));

template <class Lanes>
[[gnu::always_inline]] inline void load(Lanes& v, const std::uint32_t* words) {
  std::memcpy(&v, words, sizeof v);
}

template <class Lanes>
[[gnu::always_inline]] inline void store(std::uint32_t* words, const Lanes& v) {
  std::memcpy(words, &v, sizeof v);
}

// The recurrence: the top bit of a word and the low bits of the next one,
// shifted, mixed with the word `far` along; written into `into`, which may
// be the word itself.
template <class Word>
[[gnu::always_inline]] inline void twist(Word& into, const Word& word, const Word& following, const Word& far) {
  const Word y = (word & upperMask) | (following & lowerMask);
  into = far ^ (y >> 1) ^ (-(y & 1u) & matrix);
}

template <class Word>
[[gnu::always_inline]] inline void temper(Word& y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
}

// Twists the group of lanes at mt + i, whose word `far` along sits at mt + j.
template <class Lanes>
[[gnu::always_inline]] inline void twistGroup(std::uint32_t* mt, std::size_t i, std::size_t j) {
  Lanes word, following, far;
  load(word, mt + i);
  load(following, mt + i + 1);
  load(far, mt + j);
  twist(word, word, following, far);
  store(mt + i, word);
}

// One pass over the block in place. Each group of lanes reads the words it
// needs before it writes: those ahead of it are still the old block's, and
// those 227 behind are already the new one's, as the recurrence wants.
template <class Lanes>
[[gnu::always_inline]] inline void twistAndTemper(std::uint32_t* mt, std::uint32_t* out) {
  constexpr std::size_t lanes = sizeof(Lanes) / sizeof(std::uint32_t);
  constexpr std::size_t aheadGroups = back / lanes, behindGroups = (n - 1 - back) / lanes;
  for (std::size_t g = 0; g < aheadGroups; ++g) twistGroup<Lanes>(mt, g * lanes, g * lanes + shiftSize);
  for (std::size_t i = aheadGroups * lanes; i < back; ++i) twist(mt[i], mt[i], mt[i + 1], mt[i + shiftSize]);
  for (std::size_t g = 0; g < behindGroups; ++g) twistGroup<Lanes>(mt, back + g * lanes, g * lanes);
  for (std::size_t i = back + behindGroups * lanes; i < n - 1; ++i) twist(mt[i], mt[i], mt[i + 1], mt[i - back]);
  twist(mt[n - 1], mt[n - 1], mt[0], mt[shiftSize - 1]);
  static_assert(n % lanes == 0);
  for (std::size_t i = 0; i < n; i += lanes) {
    Lanes y;
    load(y, mt + i);
    temper(y);
    store(out + i, y);
  }
}

void twistAndTemperFour(std::uint32_t* mt, std::uint32_t* out) { twistAndTemper<Four>(mt, out); }

#if MDPLAB_WIDE_VECTORS
__attribute__((target("avx2"))) void twistAndTemperEight(std::uint32_t* mt, std::uint32_t* out) {
  twistAndTemper<Eight>(mt, out);
}

bool processorHasEightLanes() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}

// Eight lanes where the processor has AVX2: the same words either way.
void twistAndTemperWidest(std::uint32_t* mt, std::uint32_t* out) {
  processorHasEightLanes() ? twistAndTemperEight(mt, out) : twistAndTemperFour(mt, out);
}
#else
bool processorHasEightLanes() { return false; }
void twistAndTemperEight(std::uint32_t* mt, std::uint32_t* out) { twistAndTemperFour(mt, out); }
void twistAndTemperWidest(std::uint32_t* mt, std::uint32_t* out) { twistAndTemperFour(mt, out); }
#endif

}  // namespace

bool detail::hasEightLanes() { return processorHasEightLanes(); }

void detail::twistAndTemperBlock(std::uint32_t* state, std::uint32_t* tempered, bool eightLanes) {
  eightLanes ? twistAndTemperEight(state, tempered) : twistAndTemperFour(state, tempered);
}

void MersenneTwister::seed(result_type value) {
  state_[0] = value;
  for (std::size_t i = 1; i < n; ++i)
    state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  next_ = n;
}

void MersenneTwister::regenerate() {
  twistAndTemperWidest(state_.data(), tempered_.data());
  next_ = 0;
}

void MersenneTwister::temperBlock() {
  tempered_ = state_;
  for (std::uint32_t& word : tempered_) temper(word);
}

void MersenneTwister::discard(unsigned long long count) {
  for (; count > 0; --count) (void)(*this)();
}

std::ostream& operator<<(std::ostream& out, const MersenneTwister& engine) {
  const std::ios_base::fmtflags flags = out.flags(std::ios_base::dec);
  for (std::uint32_t word : engine.state_) out << word << ' ';
  out << engine.next_;
  out.flags(flags);
  return out;
}

std::istream& operator>>(std::istream& in, MersenneTwister& engine) {
  const std::ios_base::fmtflags flags = in.flags(std::ios_base::dec | std::ios_base::skipws);
  std::array<std::uint32_t, n> words{};
  for (std::uint32_t& word : words) in >> word;
  std::size_t next = 0;
  in >> next;
  in.flags(flags);
  if (!in) return in;
  if (next > n) {
    in.setstate(std::ios::failbit);
    return in;
  }
  engine.state_ = words;
  engine.next_ = next;
  engine.temperBlock();
  return in;
}

}  // namespace mdplab::core
