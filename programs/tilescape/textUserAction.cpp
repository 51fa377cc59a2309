#include "programs/tilescape/textUserAction.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mdplab/core/gridActions.hpp"
#include "mdplab/core/programEnd.hpp"

namespace mdplab::programs::tilescape {

using core::ProgramEnd;

namespace {

std::string normalized(std::string line) {
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  line.erase(line.begin(), std::find_if_not(line.begin(), line.end(), blank));
  line.erase(std::find_if_not(line.rbegin(), line.rend(), blank).base(), line.end());
  std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
  return line;
}

// The move a line names, or an empty text.
std::string moveNamed(std::string_view word) {
  static constexpr std::array<std::string_view, 4> moves{core::kNorth, core::kSouth, core::kEast, core::kWest};
  for (std::string_view move : moves)
    if (word == move || word == move.substr(0, 1)) return std::string(move);
  return {};
}

}  // namespace

Action getTextUserAction(const ActionList& offered, std::istream& in, std::ostream* prompt) {
  for (;;) {
    if (prompt) *prompt << kMovePrompt << std::flush;
    std::array<char, kLongestMoveLine + 1> buffer;  // the line and its terminating zero
    errno = 0;
    in.getline(buffer.data(), buffer.size());
    // getline fails on a line that fills the buffer without its line end.
    if (in.fail() && !in.bad() && !in.eof() && in.gcount() == static_cast<std::streamsize>(kLongestMoveLine))
      throw std::runtime_error("a move line is longer than " + std::to_string(kLongestMoveLine) + " characters");
    const std::string line(buffer.data());
    if (in.fail() && (line.empty() || in.bad())) {
      // The end of the moves ends the program well; a failed read (standard
      // input a directory, or closed) is an error. Through stdio, std::cin
      // sees a read error as an end, so stdin's own error flag tells them apart.
      const int reason = errno;
      if (in.bad() || (&in == &std::cin && std::ferror(stdin)))
        throw std::runtime_error(std::string("cannot read the moves: ") + std::strerror(reason ? reason : EIO));
      throw ProgramEnd{0};
    }
    const std::string word = normalized(line);
    if (word == "q") throw ProgramEnd{0};
    const std::string move = moveNamed(word);
    if (move.empty()) continue;
    const bool isOffered = std::find(offered.begin(), offered.end(), move) != offered.end();
    return isOffered || offered.empty() ? move : offered.front();
  }
}

}  // namespace mdplab::programs::tilescape
