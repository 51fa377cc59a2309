// crawler: a two-jointed robot learns to crawl while you watch and turn the
// knobs. Without arguments it opens the window; the close button ends it
// with status 0. With --headless it learns without a window and writes CSV.
#include <csignal>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/core/programEnd.hpp"
#include "mdplab/crawler_ui/graphicsCrawlerDisplay.hpp"
#include "mdplab/process/checkedOutput.hpp"
#include "mdplab/process/endNow.hpp"
#include "mdplab/process/interruptGuard.hpp"
#include "mdplab/process/replacedFile.hpp"
#include "mdplab/tk/tk.hpp"
#include "programs/crawler/headlessRun.hpp"

namespace {

namespace program = mdplab::programs::crawler;

// Set by Ctrl-C; the window's event loop notices it and shuts the program
// down like the close button.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }

// The run without a window; its exit status. A log file takes its place
// when the run is done, or at Ctrl-C with the rows written so far.
int runWithoutWindow(const program::HeadlessSettings& settings) {
  // "-" is standard output, as for tilescape.
  if (!settings.log || *settings.log == "-") {
    program::runHeadless(settings, std::cout);
    return 0;
  }
  try {
    mdplab::process::ReplacedFile log(*settings.log, "the log");
    const mdplab::process::InterruptGuard keepRows(mdplab::process::keepFilesAndInterrupt);
    program::runHeadless(settings, log.stream());
    if (!log.stream()) log.throwWriteError();
    if (!mdplab::process::CheckedOutput::intact()) return 1;  // said by main's CheckedOutput
    log.commit();
    return 0;
  } catch (const std::runtime_error& error) {
    std::cerr << "crawler: " << error.what() << "\n";
    return 1;
  }
}

// The window and its learning thread until the close button or Ctrl-C.
[[noreturn]] void runWindow(const std::string& agent) {
  // First of all, so that a Ctrl-C at any moment of the run shuts down with status 0.
  const mdplab::process::InterruptGuard interrupt(onInterrupt);
  mdplab::crawler_ui::run([] { return interrupted != 0; }, mdplab::crawler_ui::learnerNamed(agent), agent);
}

int run(int argc, char** argv) {
  program::HeadlessCommandLine commandLine;
  try {
    commandLine = program::parseCrawlerCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const program::HeadlessCommandLineError& error) {
    const std::string help = program::crawlerHelpText("crawler");
    std::cerr << help.substr(0, help.find("\n\n")) << "\ncrawler: error: " << error.what() << "\n";  // the usage lines
    return 2;
  }
  if (commandLine.help) {
    std::cout << program::crawlerHelpText("crawler");
    return 0;
  }
  try {
    if (commandLine.headless) return runWithoutWindow(*commandLine.headless);
    runWindow(commandLine.windowAgent);
  } catch (const mdplab::core::ProgramEnd& end) {
    // The close button and Ctrl-C come here, once the worker has ended.
    return end.status;
  } catch (const mdplab::tk::NoDisplay& error) {
    std::cerr << "crawler: cannot open a window (" << error.what() << ")" << std::endl;
  } catch (const std::exception& error) {
    std::cerr << "crawler: " << error.what() << std::endl;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  mdplab::process::CheckedOutput output("crawler");
  // A lost X connection leaves nothing to unwind to: the process ends there.
  mdplab::tk::onConnectionLost([](const std::string& reason) {
    mdplab::process::endNow(1, "crawler: lost the window: " + reason + "\n");
  });
  return output.finish(run(argc, argv));
}
