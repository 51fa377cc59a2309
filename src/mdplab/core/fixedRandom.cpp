#include "mdplab/core/fixedRandom.hpp"

#include <array>
#include <cstdint>
#include <sstream>
#include <stdexcept>

namespace mdplab::core {

MersenneTwister fixedEngine() {
  constexpr std::size_t n = MersenneTwister::state_size;
  constexpr std::array<std::uint32_t, 6> first = {2147483648u, 507801126u, 683453281u,
                                                  310439348u,  2597246090u, 2209084787u};
  constexpr std::array<std::uint32_t, 3> last = {230984053u, 719791226u, 2718891946u};

  std::array<std::uint32_t, n> words{};
  for (std::size_t i = 0; i < first.size(); ++i) words[i] = first[i];
  // The words between continue the twister's own seeding recurrence from
  // the sixth word: any fixed words serve, these are reproducible by hand.
  for (std::size_t i = first.size(); i < n - last.size(); ++i)
    words[i] = 1812433253u * (words[i - 1] ^ (words[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  for (std::size_t i = 0; i < last.size(); ++i) words[n - last.size() + i] = last[i];

  // The standard text form of the engine's state: the words, then the
  // position within them.
  std::stringstream state;
  for (std::uint32_t word : words) state << word << ' ';
  state << n;
  MersenneTwister engine;
  state >> engine;
  if (!state) throw std::logic_error("fixedEngine: the engine did not accept its state");
  return engine;
}

}  // namespace mdplab::core
