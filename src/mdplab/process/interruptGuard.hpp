#pragma once
// Ctrl-C handled by the program for a while: the tilescape's quiet phases
// and the crawler's whole run.
#include <signal.h>

namespace mdplab::process {

// While one lives, Ctrl-C (SIGINT) calls the handler instead of having its
// usual effect; when it goes, the earlier handling comes back. A process
// started with Ctrl-C ignored keeps ignoring it.
class InterruptGuard {
 public:
  using Handler = void (*)(int);

  explicit InterruptGuard(Handler handler);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

}  // namespace mdplab::process
