#pragma once
// Equality of two short texts, such as action names, compared a word at a
// time inline: on texts of a few letters this beats a call to memcmp.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace mdplab::core {

inline bool sameText(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  auto word = [](const char* p, auto bytes) {
    decltype(bytes) w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  const char* p = a.data();
  const char* q = b.data();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 <= n; i += 8)
      if (word(p + i, std::uint64_t{}) != word(q + i, std::uint64_t{})) return false;
    return word(p + n - 8, std::uint64_t{}) == word(q + n - 8, std::uint64_t{});
  }
  if (n >= 4)
    return word(p, std::uint32_t{}) == word(q, std::uint32_t{}) &&
           word(p + n - 4, std::uint32_t{}) == word(q + n - 4, std::uint32_t{});
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return false;
  return true;
}

}  // namespace mdplab::core
