#pragma once
// Running a call under a time limit of whole seconds.
//
// The call runs on the caller's thread to its end and is measured
// afterwards: C++ cannot stop arbitrary code from outside, and a call left
// running on another thread would keep changing its agent, and printing
// through the standard streams that the game loop swaps, after the caller
// has moved on. So a call that takes too long is reported when it returns,
// its result discarded, and nothing is left running or armed on any way out.
#include <chrono>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace mdplab::game {

// Raised when a timed call runs out of time; it carries no message.
class TimeoutFunctionException : public std::runtime_error {
 public:
  TimeoutFunctionException() : std::runtime_error("") {}
};

namespace detail {
// Raises TimeoutFunctionException when at least `timeout` seconds have
// passed since start (so a limit of 0 or less always does).
void checkTimeLimit(std::chrono::steady_clock::time_point start, int timeout);
}  // namespace detail

template <class Function>
class TimeoutFunction {
 public:
  TimeoutFunction(Function function, int timeout) : function(std::move(function)), timeout(timeout) {}

  // Calls the function with exactly these arguments and returns its result,
  // or raises TimeoutFunctionException when the call took `timeout` seconds
  // or more. An error of the function reaches the caller unchanged.
  template <class... Args>
  std::invoke_result_t<Function&, Args&&...> operator()(Args&&... args) {
    const auto start = std::chrono::steady_clock::now();
    if constexpr (std::is_void_v<std::invoke_result_t<Function&, Args&&...>>) {
      std::invoke(function, std::forward<Args>(args)...);
      detail::checkTimeLimit(start, timeout);
    } else {
      decltype(auto) result = std::invoke(function, std::forward<Args>(args)...);
      detail::checkTimeLimit(start, timeout);
      return std::forward<decltype(result)>(result);
    }
  }

  Function function;
  int timeout;
};

}  // namespace mdplab::game
