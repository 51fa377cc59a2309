/*
 * Stops the program with a message naming the method that has no body; pause waits until the user
 * presses enter.
 */
#include "mdplab/framework/process.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace framework {

namespace {
// "virtual R ns::Class<T>::getAction(const S&) [with ...]" -> "getAction".
std::string_view bareName(std::string_view signature) {
  // Keeps the text before the argument list, then everything after its last colon, space, star or
  // ampersand; without a '(' the whole signature is searched.
  const std::size_t paren = signature.find('(');
  std::string_view head = signature.substr(0, paren);
  const std::size_t cut = head.find_last_of(": *&");
  return cut == std::string_view::npos ? head : head.substr(cut + 1);
}
}  // namespace

void raiseNotDefined(std::source_location caller) {
  const std::string_view name = bareName(caller.function_name());
  // Flushed before and after, so earlier buffered output comes first and the message is out before
  // the exit.
  std::fflush(stdout);
  std::printf("*** Method not implemented: %.*s at line %u of %s\n", static_cast<int>(name.size()), name.data(),
              static_cast<unsigned>(caller.line()), caller.file_name());
  std::fflush(stdout);
  std::exit(1);
}

void pause(std::istream& in, std::ostream& out) {
  out << "<Press enter/return to continue>" << std::endl;
  std::string line;
  std::getline(in, line);
}

}  // namespace framework
