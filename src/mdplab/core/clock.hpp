#pragma once
// The one clock of the framework: seconds on a steady clock, for timing
// episodes, moves and time limits (never the time of day).
#include <chrono>

namespace mdplab::core {

inline double secondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace mdplab::core
