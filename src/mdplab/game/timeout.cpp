/*
 * Measures a finished call's steady-clock seconds against a whole-second limit, so 2.0 seconds
 * elapsed fails a limit of 2.
 */
#include "mdplab/game/timeout.hpp"

namespace mdplab::game::detail {

void checkTimeLimit(std::chrono::steady_clock::time_point start, int timeout) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed.count() >= timeout) throw TimeoutFunctionException();
}

}  // namespace mdplab::game::detail
