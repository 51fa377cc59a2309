#pragma once
// Hashing of composite keys: pairs, tuples and variants of hashable values.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>

namespace mdplab::core {

inline std::size_t hashCombine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// A slot of a table of 2^(64 - shift) slots by Fibonacci hashing: the top
// bits of the hash times 2^64 / phi, which spreads hashes that differ in
// their low bits only (as grid cells' do).
inline std::size_t fibonacciSlot(std::size_t hash, int shift) {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9e3779b97f4a7c15ULL) >> shift);
}

// The shift of fibonacciSlot for a table of `slots` slots, a power of two.
inline int fibonacciShift(std::size_t slots) { return 64 - std::countr_zero(slots); }

struct Hash;

namespace detail {
template <class T>
struct HashOf {
  std::size_t operator()(const T& value) const { return std::hash<T>{}(value); }
};
template <class A, class B>
struct HashOf<std::pair<A, B>> {
  std::size_t operator()(const std::pair<A, B>& p) const {
    return hashCombine(HashOf<A>{}(p.first), HashOf<B>{}(p.second));
  }
};
template <class... Ts>
struct HashOf<std::tuple<Ts...>> {
  std::size_t operator()(const std::tuple<Ts...>& t) const {
    std::size_t seed = 0;
    std::apply([&](const auto&... v) { ((seed = hashCombine(seed, HashOf<std::decay_t<decltype(v)>>{}(v))), ...); }, t);
    return seed;
  }
};
template <class... Ts>
struct HashOf<std::variant<Ts...>> {
  std::size_t operator()(const std::variant<Ts...>& v) const {
    return hashCombine(v.index(), std::visit([](const auto& x) { return HashOf<std::decay_t<decltype(x)>>{}(x); }, v));
  }
};
}  // namespace detail

// Hash functor for any key the system uses.
struct Hash {
  template <class T>
  std::size_t operator()(const T& value) const { return detail::HashOf<T>{}(value); }
};

}  // namespace mdplab::core
