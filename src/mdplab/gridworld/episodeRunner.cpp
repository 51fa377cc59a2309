/*
 * Holds the episode runner's line printer to standard output.
 */
#include "mdplab/gridworld/episodeRunner.hpp"

#include <iostream>

namespace mdplab::gridworld {

void printString(std::string_view text) {
  std::cout << text << '\n';
}

}  // namespace mdplab::gridworld
