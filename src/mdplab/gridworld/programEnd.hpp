#pragma once
// Ends the program normally from deep inside a run (the user quit, or the
// moves ran out): the main flow unwinds and exits with the status.
namespace tilescape {

struct ProgramEnd {
  int status = 0;
};

}  // namespace tilescape
