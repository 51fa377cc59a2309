// The Tcl/Tk binding, against a real Tk under Xvfb.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/tk/tk.hpp"
// Last: Xlib's macros would clash with the test framework's names.
#include <X11/Xlib.h>

namespace {

struct Custom : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(TkInterpreter, WordsReachTkUnparsed) {
  mdplab::tk::Interpreter tk;
  const std::string hostile = "[exit 3] $env(HOME) {unbalanced \\";
  tk.call({"label", ".l", "-text", hostile});
  EXPECT_EQ(tk.call({".l", "cget", "-text"}), hostile);
  tk.call({"wm", "title", ".", hostile});
  EXPECT_EQ(tk.call({"wm", "title", "."}), hostile);
}

TEST(TkInterpreter, TypedResults) {
  mdplab::tk::Interpreter tk;
  tk.call({"canvas", ".c", "-width", 200, "-height", 100});
  const long long id = tk.callInt({".c", "create", "line", 1, 2.5, 30, 40.25});
  EXPECT_GT(id, 0);
  EXPECT_EQ(tk.callList({".c", "coords", id}), (std::vector<std::string>{"1.0", "2.5", "30.0", "40.25"}));
  EXPECT_DOUBLE_EQ(tk.callDouble({"expr", 0.5, "*", 3}), 1.5);
  tk.call({".c", "itemconfigure", id, "-dash", mdplab::tk::Words{4, 2}});
  EXPECT_EQ(tk.splitList(tk.call({".c", "itemcget", id, "-dash"})), (std::vector<std::string>{"4", "2"}));
  EXPECT_THROW(tk.callInt({"set", "x", "seven"}), mdplab::tk::Error);
}

// A kept word is one Tcl object across calls, and keeps its value when the
// Word it came from is gone.
TEST(TkInterpreter, KeptWordsAreOneObjectAcrossCalls) {
  mdplab::tk::Interpreter tk;
  mdplab::tk::Word kept = tk.keep(mdplab::tk::Words{"Courier", -20, "bold"});
  EXPECT_EQ(kept.kind(), mdplab::tk::Word::Kind::Kept);
  tk.call({"canvas", ".c"});
  const long long id = tk.callInt({".c", "create", "text", 0, 0, "-font", kept, "-text", "x"});
  EXPECT_EQ(tk.call({".c", "itemcget", id, "-font"}), "Courier -20 bold");
  const mdplab::tk::Word copy = kept;
  kept = mdplab::tk::Word("other");
  EXPECT_EQ(tk.call({"list", copy, mdplab::tk::Words{copy, 1}}), "{Courier -20 bold} {{Courier -20 bold} 1}");
}

TEST(TkInterpreter, ErrorsCarryTkMessage) {
  mdplab::tk::Interpreter tk;
  try {
    tk.call({"no_such_command", 1});
    FAIL() << "no error";
  } catch (const mdplab::tk::Error& error) {
    EXPECT_STREQ(error.what(), "invalid command name \"no_such_command\"");
  }
  try {
    tk.call({"canvas", ".c", "-width", "wide"});
    FAIL() << "no error";
  } catch (const mdplab::tk::Error& error) {
    EXPECT_STREQ(error.what(), "bad screen distance \"wide\"");
  }
}

TEST(TkInterpreter, CommandsCallCxxAndReturnResults) {
  mdplab::tk::Interpreter tk;
  tk.createCommand("join_args", [](const mdplab::tk::Args& args) {
    std::string out;
    for (const auto& arg : args) out += "<" + arg + ">";
    return out;
  });
  EXPECT_EQ(tk.call({"join_args", "a b", 7, "[x]"}), "<a b><7><[x]>");
  EXPECT_EQ(tk.eval("join_args [join_args 1] 2"), "<<1>><2>");
  tk.deleteCommand("join_args");
  EXPECT_THROW(tk.call({"join_args"}), mdplab::tk::Error);
}

// A C++ exception becomes a Tcl error inside Tcl (a script can catch it) and
// comes out of the binding as the original exception.
TEST(TkInterpreter, ExceptionFirewallKeepsTheExceptionType) {
  mdplab::tk::Interpreter tk;
  const std::string thrower = tk.createCallback([](const mdplab::tk::Args&) { throw Custom("custom failure"); });
  EXPECT_THROW(tk.call({thrower}), Custom);
  tk.createCommand("throws_int", [](const mdplab::tk::Args&) -> std::string { throw 42; });
  EXPECT_THROW(tk.call({"throws_int"}), int);
  // Caught inside Tcl, the error text is the exception's message; it is still
  // handed back to C++ once control returns.
  try {
    tk.call({"catch", tk.script({thrower}), "message"});
    FAIL() << "the exception was lost";
  } catch (const Custom&) {
  }
  EXPECT_EQ(tk.call({"set", "message"}), "custom failure");
}

TEST(TkInterpreter, BindingsRunCallbacksFromRealEvents) {
  mdplab::tk::Interpreter tk;
  std::vector<std::string> keys;
  const std::string onKey = tk.createCallback([&](const mdplab::tk::Args& args) { keys.push_back(args.at(0)); });
  tk.call({"bind", ".", "<KeyPress>", tk.script({onKey, "%K"})});
  tk.call({"wm", "geometry", ".", "100x100"});
  tk.update();
  tk.call({"focus", "-force", "."});
  tk.update();
  tk.call({"event", "generate", ".", "<KeyPress>", "-keysym", "Up", "-when", "tail"});
  tk.call({"event", "generate", ".", "<KeyPress>", "-keysym", "q", "-when", "tail"});
  tk.runFor(50, [&] { return keys.size() == 2; });
  EXPECT_EQ(keys, (std::vector<std::string>{"Up", "q"}));
}

TEST(TkInterpreter, ExceptionsFromEventHandlersComeOutOfTheEventLoop) {
  mdplab::tk::Interpreter tk;
  const std::string thrower = tk.createCallback([](const mdplab::tk::Args&) { throw Custom("from a binding"); });
  tk.call({"bind", ".", "<<Boom>>", tk.script({thrower})});
  tk.update();
  tk.call({"event", "generate", ".", "<<Boom>>", "-when", "tail"});
  EXPECT_THROW(tk.runFor(1000), Custom);
  // A failing Tcl script in a binding is a mdplab::tk::Error with Tcl's message, not a dialog.
  tk.call({"bind", ".", "<<Broken>>", tk.script({"no_such_command"})});
  tk.call({"event", "generate", ".", "<<Broken>>", "-when", "tail"});
  try {
    tk.runFor(1000);
    FAIL() << "background error lost";
  } catch (const mdplab::tk::Error& error) {
    EXPECT_STREQ(error.what(), "invalid command name \"no_such_command\"");
  }
  tk.after(0, [] { throw Custom("from a timer"); });
  EXPECT_THROW(tk.runFor(1000), Custom);
}

TEST(TkInterpreter, TimersFireInOrderAndCanBeCancelled) {
  mdplab::tk::Interpreter tk;
  std::vector<int> fired;
  tk.after(20, [&] { fired.push_back(2); });
  tk.after(0, [&] { fired.push_back(1); });
  const mdplab::tk::TimerId cancelled = tk.after(10, [&] { fired.push_back(99); });
  tk.cancel(cancelled);
  tk.cancel(cancelled);  // twice is harmless
  EXPECT_TRUE(tk.runFor(60));
  EXPECT_EQ(fired, (std::vector<int>{1, 2}));
  bool flag = false;
  tk.after(5, [&] { flag = true; });
  tk.runUntil([&] { return flag; });
  EXPECT_TRUE(flag);
  EXPECT_FALSE(tk.runFor(10000, [&] { return flag; }));  // stops at once
}

TEST(TkInterpreter, WindowsComeAndGo) {
  std::optional<mdplab::tk::Interpreter> tk(std::in_place);
  EXPECT_TRUE(tk->exists("."));
  EXPECT_FALSE(tk->exists(".nothing"));
  tk->call({"destroy", "."});
  EXPECT_FALSE(tk->exists("."));
  tk.reset();
  mdplab::tk::Interpreter second;  // a later interpreter gets a fresh main window
  EXPECT_TRUE(second.exists("."));
}

// An X error no part of Tk takes (here a second connection freeing a pixmap
// that does not exist) neither ends the process, as Xlib's own handler
// would, nor is lost: it comes out of the next call as WindowLost, once, and
// the interpreter goes on working.
TEST(TkInterpreter, UnhandledXErrorsComeOutOfTheNextCall) {
  mdplab::tk::Interpreter tk;
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XFreePixmap(other, 1);
  XSync(other, False);
  XCloseDisplay(other);
  try {
    tk.call({"set", "x", 1});
    ADD_FAILURE() << "the X error was lost";
  } catch (const mdplab::tk::WindowLost& error) {
    EXPECT_THAT(error.what(), testing::StartsWith("lost the window: BadPixmap")) << error.what();
  }
  EXPECT_EQ(tk.call({"set", "x", 2}), "2");
}

TEST(TkInterpreter, NoDisplayCarriesTkMessage) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  try {
    mdplab::tk::Interpreter tk;
    ADD_FAILURE() << "a window opened without a display";
  } catch (const mdplab::tk::NoDisplay& error) {
    EXPECT_STREQ(error.what(), "no display name and no $DISPLAY environment variable");
  }
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
