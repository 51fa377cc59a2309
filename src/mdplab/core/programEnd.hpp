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

// Makes an end that no handler catches (a program of the user's own whose
// main has no catch for it, or a thread of its own) still end the process
// quietly with the end's status, its output flushed, rather than abort it:
// the throwers of an end call it first. Other uncaught exceptions go to the
// terminate handler that was in place. Calls after the first do nothing.
void endUncaughtProgramEndsWithTheirStatus();

}  // namespace mdplab::core
