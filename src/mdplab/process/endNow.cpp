/*
 * Flushes both std::cout and stdio, since _exit skips their flushes, then writes the line with one
 * unbuffered write.
 */
#include "mdplab/process/endNow.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace mdplab::process {

void endNow(int status, std::string_view line) {
  std::cout.flush();
  std::fflush(stdout);
  if (!line.empty()) (void)!write(STDERR_FILENO, line.data(), line.size());
  _exit(status);
}

}  // namespace mdplab::process
