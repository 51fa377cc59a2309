#pragma once
// tk: the one binding to Tcl/Tk 8.6. Nothing outside tk/ sees a Tcl type.
//
// How to use it (main thread only; one Interpreter at a time):
//
//   tk::Interpreter tk;                       // Tcl_Init + Tk_Init; throws
//                                             // tk::NoDisplay without a display
//   tk.call({"wm", "title", ".", title});     // every word is its own Tcl_Obj:
//   tk.call({"canvas", ".c", "-width", 640}); // no text is ever parsed as script
//   long long id = tk.callInt({".c", "create", "line", 0, 0, 10.5, 20});
//   auto xy = tk.callList({".c", "coords", id});
//
//   // A C++ function as a Tcl command (its arguments arrive as texts):
//   std::string quit = tk.createCallback([&](const tk::Args&) { done = true; });
//   tk.call({"wm", "protocol", ".", "WM_DELETE_WINDOW", quit});
//   tk.call({"button", ".b", "-text", "+", "-command", quit});
//   // Event bindings take a script; script() quotes each word as a Tcl list,
//   // so only the fixed %-fields written here are substituted by Tk:
//   tk.call({"bind", ".", "<KeyPress>", tk.script({tk.createCallback(onKey), "%K"})});
//
//   tk::Word font = tk.keep(tk::Words{"Courier", -20, "bold"});
//                                             // one Tcl object for many calls
//   tk.after(10, [&] { redraw(); });          // a timer calling C++ (once)
//   tk.runUntil([&] { return done; });        // the event loop until a flag
//   tk.runFor(250);                           // the event loop for 250 ms
//   tk.doOneEvent();                          // one pending event, no waiting
//
// Errors: a failing Tcl command throws tk::Error carrying Tk's message. An
// exception thrown by a C++ callback never unwinds through Tcl: the callback
// returns TCL_ERROR with the message to Tcl, and the original exception is
// thrown again, type intact, from the call(), doOneEvent(), runUntil() or
// runFor() in whose event processing the callback ran. So a callback (the
// close button's) may end the program by throwing: its end comes out there,
// once Tcl has returned. Errors that Tk would report in the background (a
// failing binding script) become tk::Error the same way, instead of Tk's
// error dialog.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mdplab::tk {

// A Tcl error; what() is Tcl's message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Tk could not open its main window (no display); what() is Tk's message.
class NoDisplay : public Error {
 public:
  using Error::Error;
};

// An X error no part of Tk handled (a window X cannot allocate, say), thrown
// from the call or event loop during which it arrived; what() starts with
// "lost the window: ". A lost connection to the X server is another matter:
// see onConnectionLost.
class WindowLost : public Error {
 public:
  using Error::Error;
};

// Called when the connection to the X server is gone, with the reason
// ("connection to X server :1 broken"). Nothing of Tk can run any more, and
// when it returns Xlib ends the process itself, running static destructors
// while Tcl is still evaluating: a program gives a handler that ends the
// process at once (mdplab/process/endNow.hpp). Without one the reason goes
// to standard error before Xlib's end.
using ConnectionLostHandler = void (*)(const std::string& reason);
void onConnectionLost(ConnectionLostHandler handler);

// One word of a Tcl command: a text, a whole number, a real number, a list
// of words (one Tcl list, e.g. {-dash {4 2}}), or a kept word (see
// Interpreter::keep).
class Word {
 public:
  enum class Kind { Text, Int, Real, List, Kept };

  Word(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
  Word(std::string_view text) : kind_(Kind::Text), text_(text) {}
  Word(const char* text) : kind_(Kind::Text), text_(text) {}
  Word(int value) : kind_(Kind::Int), int_(value) {}
  Word(long value) : kind_(Kind::Int), int_(value) {}
  Word(long long value) : kind_(Kind::Int), int_(value) {}
  Word(unsigned value) : kind_(Kind::Int), int_(value) {}
  Word(double value) : kind_(Kind::Real), real_(value) {}
  Word(std::vector<Word> list) : kind_(Kind::List), list_(std::move(list)) {}

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  long long integer() const { return int_; }
  double real() const { return real_; }
  const std::vector<Word>& list() const { return list_; }
  void* kept() const { return kept_.get(); }

 private:
  friend class Interpreter;
  explicit Word(std::shared_ptr<void> kept) : kind_(Kind::Kept), kept_(std::move(kept)) {}

  Kind kind_;
  std::string text_;
  long long int_ = 0;
  double real_ = 0.0;
  std::vector<Word> list_;
  std::shared_ptr<void> kept_;
};

using Words = std::vector<Word>;
// The arguments a Tcl command passes to a C++ callback (without the command name).
using Args = std::vector<std::string>;
// A C++ Tcl command: its return value becomes the command's result.
using Command = std::function<std::string(const Args&)>;
using Callback = std::function<void(const Args&)>;
using TimerId = std::uint64_t;

class Interpreter {
 public:
  // Creates a Tcl interpreter with Tk loaded and its main window ".".
  // Throws NoDisplay carrying Tk's message when no display is available.
  Interpreter();
  // Destroys "." (if it still exists), cancels this interpreter's timers and
  // deletes the interpreter.
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs one Tcl command, each word its own Tcl_Obj; returns the result text.
  std::string call(const Words& words);
  long long callInt(const Words& words);
  double callDouble(const Words& words);
  std::vector<std::string> callList(const Words& words);
  // Evaluates a fixed script written in the program (never built from data).
  std::string eval(std::string_view fixedScript);

  // The same word as one Tcl object that lives as long as the returned Word
  // (and its copies): no new object per call, and Tcl keeps what it learnt
  // about it (a command name resolved, a list parsed). Drop kept words before
  // the interpreter goes.
  Word keep(const Word& word);

  // The elements of a Tcl list.
  std::vector<std::string> splitList(const std::string& list);
  // A one-command script that runs exactly these words (a quoted Tcl list),
  // for the places Tk takes a script (bind). Tk's %-fields in it are still
  // substituted by bind, so pass only fixed words and command names.
  std::string script(const Words& words);

  // Defines the Tcl command `name` to run the C++ function.
  void createCommand(const std::string& name, Command command);
  // Defines a fresh uniquely named command that runs the callback; returns its name.
  std::string createCallback(Callback callback);
  void deleteCommand(const std::string& name);

  // Handles one event: without waiting (returns false when none was pending),
  // or, with wait, blocking until one arrives.
  bool doOneEvent(bool wait = false);
  // Handles every pending event, idle work included, without waiting.
  void update();
  // Carries out pending idle work only (redraws, geometry); handles no input.
  void updateIdleTasks();
  // Handles events, waiting for them, until done() is true (checked before
  // each event).
  void runUntil(const std::function<bool()>& done);
  // Handles events for about `milliseconds` (a timer ends the wait); stops
  // early when stop() becomes true. Returns whether the full time passed.
  bool runFor(int milliseconds, const std::function<bool()>& stop = {});
  // Calls `action` once after `milliseconds`, from the event loop.
  TimerId after(int milliseconds, std::function<void()> action);
  // Cancels a timer that has not fired yet (nothing happens otherwise).
  void cancel(TimerId timer);

  // Whether the window of that path exists.
  bool exists(const std::string& window);

  // How much has been asked so far, for measuring a piece of drawing: the
  // commands run through call*() and eval(), and the requests queued for the
  // X server on the main window's connection (0 without a main window).
  std::uint64_t commandCount() const;
  std::uint64_t xRequestCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mdplab::tk
