#pragma once
// Long C++ calls run without the GIL, where Python cannot see Ctrl-C. A
// SignalCheck, asked between steps of such a call, takes the GIL back every
// few milliseconds of work to let Python run its signal handlers; once one
// has raised (KeyboardInterrupt), the call stops and raises it in turn.
#include <pybind11/pybind11.h>

#include <chrono>

namespace mdplab::python {

// Thrown out of a loop that a signal's exception interrupted; caught where
// the GIL is held again and turned into that exception (raisePending).
struct Interrupted {};

class SignalCheck {
 public:
  // Looks at the clock on every `stride`-th call only: a call must cost far
  // less than a step of the loop that asks.
  explicit SignalCheck(unsigned stride = 64) : stride_(stride) {}

  // True once a signal handler has raised; to be called without the GIL.
  bool interrupted() {
    if (interrupted_) return true;
    if (++calls_ < stride_) return false;
    calls_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return false;
    next_ = now + kInterval;
    pybind11::gil_scoped_acquire gil;
    interrupted_ = PyErr_CheckSignals() != 0;
    return interrupted_;
  }

  // As interrupted(), throwing Interrupted rather than answering true.
  void throwIfInterrupted() {
    if (interrupted()) throw Interrupted{};
  }

  // With the GIL held again: raises the pending exception if a signal
  // interrupted the call.
  void raisePending() const {
    if (interrupted_) throw pybind11::error_already_set();
  }

 private:
  static constexpr std::chrono::milliseconds kInterval{5};
  unsigned stride_;
  unsigned calls_ = 0;
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + kInterval;
  bool interrupted_ = false;
};

}  // namespace mdplab::python
