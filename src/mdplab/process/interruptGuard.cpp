/*
 * Saves SIGINT's current handling; the handler is installed unless SIGINT is ignored, and the
 * saved handling is restored only if installing succeeded.
 */
#include "mdplab/process/interruptGuard.hpp"

namespace mdplab::process {

InterruptGuard::InterruptGuard(Handler handler) {
  sigaction(SIGINT, nullptr, &previous_);
  if (previous_.sa_handler == SIG_IGN) return;
  struct sigaction own {};
  own.sa_handler = handler;
  sigemptyset(&own.sa_mask);
  installed_ = sigaction(SIGINT, &own, nullptr) == 0;
}

InterruptGuard::~InterruptGuard() {
  if (installed_) sigaction(SIGINT, &previous_, nullptr);
}

}  // namespace mdplab::process
