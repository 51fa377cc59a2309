/*
 * raiseNotDefined builds its message from the caller's source location, prints it, and throws
 * MethodNotImplemented with status 1. pause prompts and waits for one line of input.
 */
#include "mdplab/core/process.hpp"

#include <cstdio>
#include <string>
#include <string_view>

namespace mdplab::core {

namespace {
// "virtual R ns::Class<T>::getAction(const S&) [with ...]" -> "getAction".
std::string_view bareName(std::string_view signature) {
  const std::size_t paren = signature.find('(');
  std::string_view head = signature.substr(0, paren);
  // Cuts at the last colon, space, star or ampersand, so "R ns::A<T>::getAction" keeps
  // "getAction".
  const std::size_t cut = head.find_last_of(": *&");
  return cut == std::string_view::npos ? head : head.substr(cut + 1);
}
}  // namespace

void raiseNotDefined(std::source_location caller) {
  MethodNotImplemented end{{.status = 1}, "*** Method not implemented: "};
  end.message.append(bareName(caller.function_name()));
  end.message.append(" at line " + std::to_string(caller.line()) + " of " + caller.file_name());
  // Flushing before and after keeps the message after earlier buffered output and out before the
  // program ends.
  std::fflush(stdout);
  std::printf("%s\n", end.message.c_str());
  std::fflush(stdout);
  endUncaughtProgramEndsWithTheirStatus();
  throw end;
}

void pause(std::istream& in, std::ostream& out) {
  out << "<Press enter/return to continue>" << std::endl;
  std::string line;
  // The line is discarded; at end of input the call returns at once.
  std::getline(in, line);
}

}  // namespace mdplab::core
