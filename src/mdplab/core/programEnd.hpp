#pragma once
// The one way a program ends from deep inside a run: the user quit, the
// moves ran out, the window closed, a method was not implemented. Thrown on
// the main thread, it unwinds to main, which flushes and checks the output
// and returns the status. Deliberately not a std::exception, so that handlers
// of errors (an agent's failure, a Tcl callback's firewall) never swallow it
// as one.
namespace mdplab::core {

struct ProgramEnd {
  int status = 0;
};

}  // namespace mdplab::core
