#include "mdplab/core/programEnd.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace mdplab::core {

namespace {

std::terminate_handler previousHandler = nullptr;

[[noreturn]] void endOrPassOn() {
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const ProgramEnd& end) {
      std::fflush(nullptr);
      // Not exit(): other threads may still run, and static destructors
      // under them would be a crash of their own.
      std::_Exit(end.status);
    } catch (...) {
    }
  }
  if (previousHandler) previousHandler();
  std::abort();
}

}  // namespace

void endUncaughtProgramEndsWithTheirStatus() {
  static std::once_flag installed;
  std::call_once(installed, [] { previousHandler = std::set_terminate(endOrPassOn); });
}

}  // namespace mdplab::core
