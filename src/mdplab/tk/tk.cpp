/*
 * Binds a Tcl interpreter with Tk loaded to C++. Each command is built from Words turned into Tcl
 * objects by toObj, held by ObjVector for one Tcl_EvalObjv call, and its result is read back as
 * text, number or list. C++ commands and timers run through static trampolines in
 * Interpreter::Impl that catch every exception and keep the first one in `pending`. After each
 * evaluation or event, rethrowPending throws it, or else the first unhandled X error. The X
 * handlers are installed once per process, before the first Tk_Init.
 */
#include "mdplab/tk/tk.hpp"

#include <tcl.h>
#include <tk.h>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace mdplab::tk {
namespace {

// Set by runCommand on every C++ failure, so the bgerror handler can tell an exception already
// captured from a failing script.
constexpr const char* cxxErrorCode = "CXX";

// X faults. What a lost connection does is the program's choice.
ConnectionLostHandler connectionLost = nullptr;
// The first X error no Tk handler took, until C++ outside Tcl throws it.
std::string pendingXError;

int onXError(Display* display, XErrorEvent* event) {
  // Only the first unhandled X error is recorded; later ones are dropped until throwPendingXError
  // clears the text.
  if (!pendingXError.empty()) return 0;
  char text[256] = "";
  // The text is cut to fit the 256-byte buffer, terminator included.
  XGetErrorText(display, event->error_code, text, sizeof text);
  pendingXError = std::string(text) + " (X request " + std::to_string(event->request_code) + ")";
  return 0;
}

// The connection is gone: the program's handler ends the process (Xlib
// would when this returns).
int onXConnectionLost(Display* display) {
  // Gives e.g. "connection to X server :1 broken", the reason passed to the program's handler.
  const std::string reason = std::string("connection to X server ") + XDisplayName(DisplayString(display)) + " broken";
  if (connectionLost) connectionLost(reason);
  // Reached only when the handler returned. Pending standard output is flushed, then the line goes
  // straight to file descriptor 2 with write(), bypassing stdio, before Xlib ends the process.
  std::fflush(stdout);
  const std::string line = "lost the window: " + reason + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  return 0;
}

void throwPendingXError() {
  if (pendingXError.empty()) return;
  // exchange empties the text, so each X error is thrown once and the next one can be recorded.
  throw WindowLost("lost the window: " + std::exchange(pendingXError, std::string()));
}

// Fresh objects come back with reference count 0 and the caller takes the reference. A Kept word
// returns its shared object itself, so it is reused rather than rebuilt.
Tcl_Obj* toObj(const Word& word) {
  switch (word.kind()) {
    case Word::Kind::Text:
      return Tcl_NewStringObj(word.text().data(), static_cast<int>(word.text().size()));
    case Word::Kind::Int:
      return Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(word.integer()));
    case Word::Kind::Real:
      return Tcl_NewDoubleObj(word.real());
    case Word::Kind::List: {
      Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
      for (const Word& element : word.list()) Tcl_ListObjAppendElement(nullptr, list, toObj(element));
      return list;
    }
    case Word::Kind::Kept:
      return static_cast<Tcl_Obj*>(word.kept());
  }
  // Reached only for a Kind outside the enumeration; yields an empty object.
  return Tcl_NewObj();
}

std::string toString(Tcl_Obj* obj) {
  int length = 0;
  // The length is taken from Tcl, so text containing NUL bytes is copied whole.
  const char* text = Tcl_GetStringFromObj(obj, &length);
  return std::string(text, static_cast<std::size_t>(length));
}

// Holds references to the objects of one command for the time of one call.
class ObjVector {
 public:
  explicit ObjVector(const Words& words) {
    objs_.reserve(words.size());
    for (const Word& word : words) {
      Tcl_Obj* obj = toObj(word);
      // The reference keeps every word alive through the evaluation, and the matching decrement
      // frees fresh objects while leaving kept ones with their owner.
      Tcl_IncrRefCount(obj);
      objs_.push_back(obj);
    }
  }
  ~ObjVector() {
    for (Tcl_Obj* obj : objs_) Tcl_DecrRefCount(obj);
  }
  ObjVector(const ObjVector&) = delete;
  ObjVector& operator=(const ObjVector&) = delete;

  int size() const { return static_cast<int>(objs_.size()); }
  Tcl_Obj* const* data() const { return objs_.data(); }

 private:
  std::vector<Tcl_Obj*> objs_;
};

}  // namespace

struct Interpreter::Impl {
  struct CommandData {
    Impl* impl;
    std::shared_ptr<const Command> command;
  };
  struct Timer {
    Impl* impl;
    TimerId id;
    Tcl_TimerToken token = nullptr;
    std::function<void()> action;
  };

  Tcl_Interp* interp = nullptr;
  // Holds only the first exception raised inside Tcl since the last rethrow.
  std::exception_ptr pending;
  // Numbers callback names; never reset, so each name is new within this interpreter.
  std::uint64_t callbacks = 0;
  std::uint64_t commands = 0;
  TimerId timerCount = 0;
  // Owns each Timer; Tcl holds only a raw pointer to it, so an entry must leave the map only after
  // its handler is deleted or has fired.
  std::map<TimerId, std::unique_ptr<Timer>> timers;

  ~Impl() {
    // Timers are deleted first, so none can fire while "." is destroyed or the interpreter is
    // deleted.
    for (auto& [id, timer] : timers) Tcl_DeleteTimerHandler(timer->token);
    timers.clear();
    if (!interp) return;
    if (Tk_MainWindow(interp)) Tcl_EvalEx(interp, "destroy .", -1, TCL_EVAL_GLOBAL);
    Tcl_DeleteInterp(interp);
  }

  // Keeps the first exception until C++ code outside Tcl can throw it again.
  void capture(std::exception_ptr error) {
    if (!pending) pending = std::move(error);
  }
  void rethrowPending() {
    // A C++ exception is thrown before an X error; the X error then stays recorded for the next
    // call.
    if (pending) std::rethrow_exception(std::exchange(pending, nullptr));
    throwPendingXError();
  }

  std::string result() const { return toString(Tcl_GetObjResult(interp)); }

  // Runs the command and returns Tcl's result object (valid until the next call).
  Tcl_Obj* evalObjv(const Words& words) {
    ++commands;
    const ObjVector objv(words);
    const int code = Tcl_EvalObjv(interp, objv.size(), objv.data(), TCL_EVAL_GLOBAL);
    // Runs before the code check, so a callback's own exception replaces the generic TCL_ERROR its
    // failure produced.
    rethrowPending();
    if (code == TCL_ERROR) throw Error(result());
    return Tcl_GetObjResult(interp);
  }

  // The exception firewall between Tcl and every C++ command.
  static int runCommand(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* command = static_cast<CommandData*>(data);
    Impl* impl = command->impl;
    // A callback that deletes its own command frees the CommandData, but this copy keeps the
    // function alive until the call returns.
    const std::shared_ptr<const Command> keep = command->command;  // survives self-deletion
    std::string message;
    try {
      Args args;
      // objv[0] is the command name, so a command run with objc 3 gives two Args.
      args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
      for (int i = 1; i < objc; ++i) args.push_back(toString(objv[i]));
      const std::string answer = (*keep)(args);
      Tcl_SetObjResult(interp, Tcl_NewStringObj(answer.data(), static_cast<int>(answer.size())));
      return TCL_OK;
    } catch (const std::exception& error) {
      message = error.what();
      impl->capture(std::current_exception());
    } catch (...) {
      message = "unknown C++ exception";
      impl->capture(std::current_exception());
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message.data(), static_cast<int>(message.size())));
    // bgerror receives this code as "CXX EXCEPTION"; its handler skips such errors because capture
    // already holds them.
    Tcl_SetErrorCode(interp, cxxErrorCode, "EXCEPTION", nullptr);
    return TCL_ERROR;
  }

  static void deleteCommand(ClientData data) { delete static_cast<CommandData*>(data); }

  static void fireTimer(ClientData data) {
    auto* timer = static_cast<Timer*>(data);
    Impl* impl = timer->impl;
    // Removing the entry before running the action makes cancel() of this id a no-op from inside
    // the action. The node then frees the timer when fireTimer returns.
    auto node = impl->timers.extract(timer->id);  // owns the timer from here on
    try {
      node.mapped()->action();
    } catch (...) {
      impl->capture(std::current_exception());
    }
  }
};

Interpreter::Interpreter() : impl_(std::make_unique<Impl>()) {
  static std::once_flag initialised;
  // Process-wide setup, done once even when several Interpreters are created one after another.
  std::call_once(initialised, [] {
    Tcl_FindExecutable(nullptr);
    // Before Tk opens a display: Tk keeps the handler it finds as its default
    // for the errors its own handlers do not take.
    XSetErrorHandler(&onXError);
    XSetIOErrorHandler(&onXConnectionLost);
  });
  impl_->interp = Tcl_CreateInterp();
  // A throw here destroys impl_, whose destructor deletes the half-initialised interpreter.
  if (Tcl_Init(impl_->interp) != TCL_OK) throw Error(impl_->result());
  if (Tk_Init(impl_->interp) != TCL_OK) throw NoDisplay(impl_->result());
  // Background errors (a failing binding script) come back to C++ as tk::Error,
  // never as Tk's error dialog; errors a C++ callback raised are already captured.
  const std::string handler = createCallback([this](const Args& args) {
    // Tcl passes the message and the options dictionary; a call with fewer words is ignored.
    if (args.size() < 2) return;
    const std::string code = call({"dict", "get", args[1], "-errorcode"});
    const std::vector<std::string> words = splitList(code);
    // An error code of "CXX EXCEPTION" splits to first word "CXX" and is skipped.
    if (!words.empty() && words.front() == cxxErrorCode) return;
    impl_->capture(std::make_exception_ptr(Error(args[0])));
  });
  // The empty path names this interpreter itself.
  call({"interp", "bgerror", "", handler});
}

Interpreter::~Interpreter() = default;

std::string Interpreter::call(const Words& words) { return toString(impl_->evalObjv(words)); }

long long Interpreter::callInt(const Words& words) {
  Tcl_Obj* obj = impl_->evalObjv(words);
  Tcl_WideInt value = 0;
  // A failed conversion leaves Tcl's message in the result, which becomes the Error's text.
  if (Tcl_GetWideIntFromObj(impl_->interp, obj, &value) != TCL_OK) throw Error(impl_->result());
  return static_cast<long long>(value);
}

double Interpreter::callDouble(const Words& words) {
  Tcl_Obj* obj = impl_->evalObjv(words);
  double value = 0.0;
  if (Tcl_GetDoubleFromObj(impl_->interp, obj, &value) != TCL_OK) throw Error(impl_->result());
  return value;
}

std::vector<std::string> Interpreter::callList(const Words& words) {
  Tcl_Obj* obj = impl_->evalObjv(words);
  // The extra reference keeps the result object alive while its elements are read; both exits
  // release it.
  Tcl_IncrRefCount(obj);
  int count = 0;
  Tcl_Obj** elements = nullptr;
  if (Tcl_ListObjGetElements(impl_->interp, obj, &count, &elements) != TCL_OK) {
    Tcl_DecrRefCount(obj);
    throw Error(impl_->result());
  }
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(toString(elements[i]));
  Tcl_DecrRefCount(obj);
  return out;
}

std::string Interpreter::eval(std::string_view fixedScript) {
  // A whole script counts as one command, however many it contains.
  ++impl_->commands;
  const int code = Tcl_EvalEx(impl_->interp, fixedScript.data(), static_cast<int>(fixedScript.size()), TCL_EVAL_GLOBAL);
  impl_->rethrowPending();
  if (code == TCL_ERROR) throw Error(impl_->result());
  return impl_->result();
}

Word Interpreter::keep(const Word& word) {
  Tcl_Obj* obj = toObj(word);
  Tcl_IncrRefCount(obj);
  // The deleter drops the single reference once the last copy of the returned Word goes.
  return Word(std::shared_ptr<void>(obj, [](void* kept) { Tcl_DecrRefCount(static_cast<Tcl_Obj*>(kept)); }));
}

std::vector<std::string> Interpreter::splitList(const std::string& list) {
  Tcl_Obj* obj = Tcl_NewStringObj(list.data(), static_cast<int>(list.size()));
  Tcl_IncrRefCount(obj);
  int count = 0;
  Tcl_Obj** elements = nullptr;
  std::vector<std::string> out;
  const int code = Tcl_ListObjGetElements(impl_->interp, obj, &count, &elements);
  // Elements are copied only on success; the object is released before any throw.
  for (int i = 0; code == TCL_OK && i < count; ++i) out.push_back(toString(elements[i]));
  Tcl_DecrRefCount(obj);
  if (code != TCL_OK) throw Error(impl_->result());
  return out;
}

std::string Interpreter::script(const Words& words) {
  // The list's string form quotes each element: the words "a b" and "%K" give "{a b} %K".
  Tcl_Obj* list = toObj(Word(words));
  Tcl_IncrRefCount(list);
  std::string text = toString(list);
  Tcl_DecrRefCount(list);
  return text;
}

void Interpreter::createCommand(const std::string& name, Command command) {
  // Tcl owns the CommandData and frees it through deleteCommand when the command or the
  // interpreter is deleted.
  auto* data = new Impl::CommandData{impl_.get(), std::make_shared<const Command>(std::move(command))};
  Tcl_CreateObjCommand(impl_->interp, name.c_str(), &Impl::runCommand, data, &Impl::deleteCommand);
}

std::string Interpreter::createCallback(Callback callback) {
  std::string name = "::tkbind_callback" + std::to_string(++impl_->callbacks);
  createCommand(name, [callback = std::move(callback)](const Args& args) {
    callback(args);
    return std::string();
  });
  return name;
}

void Interpreter::deleteCommand(const std::string& name) { Tcl_DeleteCommand(impl_->interp, name.c_str()); }

bool Interpreter::doOneEvent(bool wait) {
  // Tcl_DoOneEvent returns 0 when no event was handled, which happens only in the non-waiting
  // form.
  const int handled = Tcl_DoOneEvent(wait ? TCL_ALL_EVENTS : TCL_ALL_EVENTS | TCL_DONT_WAIT);
  impl_->rethrowPending();
  return handled != 0;
}

void Interpreter::update() { call({"update"}); }

void Interpreter::updateIdleTasks() { call({"update", "idletasks"}); }

void Interpreter::runUntil(const std::function<bool()>& done) {
  while (!done()) doOneEvent(true);
}

bool Interpreter::runFor(int milliseconds, const std::function<bool()>& stop) {
  bool fired = false;
  // The timer only sets a local flag; the Cancel guard below removes it on every exit, exceptions
  // included, so it never writes to `fired` after return.
  const TimerId timer = after(milliseconds, [&fired] { fired = true; });
  struct Cancel {
    Interpreter* tk;
    TimerId timer;
    ~Cancel() { tk->cancel(timer); }
  } cancelOnExit{this, timer};
  // done is checked before each event, so with stop already true nothing is handled. runFor(250)
  // otherwise returns true once the timer has fired.
  runUntil([&] { return fired || (stop && stop()); });
  return fired;
}

TimerId Interpreter::after(int milliseconds, std::function<void()> action) {
  const TimerId id = ++impl_->timerCount;
  auto timer = std::make_unique<Impl::Timer>(Impl::Timer{impl_.get(), id, nullptr, std::move(action)});
  // A negative delay is treated as 0, firing at the next timer check.
  timer->token = Tcl_CreateTimerHandler(milliseconds < 0 ? 0 : milliseconds, &Impl::fireTimer, timer.get());
  impl_->timers.emplace(id, std::move(timer));
  return id;
}

void Interpreter::cancel(TimerId timer) {
  const auto found = impl_->timers.find(timer);
  if (found == impl_->timers.end()) return;
  Tcl_DeleteTimerHandler(found->second->token);
  impl_->timers.erase(found);
}

bool Interpreter::exists(const std::string& window) {
  const Tk_Window main = Tk_MainWindow(impl_->interp);
  if (!main) {
    // Clears any message left in the interpreter's result, so a later result read does not see it.
    Tcl_ResetResult(impl_->interp);
    return false;
  }
  const bool found = Tk_NameToWindow(impl_->interp, window.c_str(), main) != nullptr;
  Tcl_ResetResult(impl_->interp);
  return found;
}

std::uint64_t Interpreter::commandCount() const { return impl_->commands; }

std::uint64_t Interpreter::xRequestCount() const {
  const Tk_Window main = Tk_MainWindow(impl_->interp);
  if (!main) {
    Tcl_ResetResult(impl_->interp);
    return 0;
  }
  // The sequence number the next request will carry: one per request queued.
  return XNextRequest(Tk_Display(main));
}

// Stored process-wide and read by onXConnectionLost for every interpreter.
void onConnectionLost(ConnectionLostHandler handler) { connectionLost = handler; }

}  // namespace mdplab::tk
