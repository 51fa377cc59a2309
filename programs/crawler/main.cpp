// crawler: a two-jointed robot learns to crawl while you watch and turn the
// knobs. Without arguments it opens the window; the close button ends it
// with status 0. With --headless it learns without a window and writes CSV.
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "mdplab/crawler/headlessRun.hpp"
#include "mdplab/crawler_ui/graphicsCrawlerDisplay.hpp"
#include "mdplab/framework/checkedOutput.hpp"
#include "mdplab/framework/programEnd.hpp"

namespace {

// The run without a window; its exit status.
int runWithoutWindow(const crawler::HeadlessSettings& settings) {
  if (!settings.log) {
    crawler::runHeadless(settings, std::cout);
    return 0;
  }
  std::ofstream log(*settings.log, std::ios::binary | std::ios::trunc);
  if (log) {
    crawler::runHeadless(settings, log);
    log.flush();
  }
  if (log) return 0;
  const std::string reason = std::strerror(errno);
  std::cerr << "crawler: cannot write the log " << *settings.log << ": " << reason << "\n";
  return 1;
}

int run(int argc, char** argv) {
  crawler::HeadlessCommandLine commandLine;
  try {
    commandLine = crawler::parseCrawlerCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const crawler::HeadlessCommandLineError& error) {
    const std::string help = crawler::crawlerHelpText("crawler");
    std::cerr << help.substr(0, help.find("\n\n")) << "\ncrawler: error: " << error.what() << "\n";  // the usage lines
    return 2;
  }
  if (commandLine.help) {
    std::cout << crawler::crawlerHelpText("crawler");
    return 0;
  }
  try {
    if (commandLine.headless) return runWithoutWindow(*commandLine.headless);
    crawler::run();
  } catch (const framework::ProgramEnd& end) {
    // The close button and Ctrl-C come here, once the worker has ended.
    return end.status;
  } catch (const tk::NoDisplay& error) {
    std::cerr << "crawler: cannot open a window (" << error.what() << ")" << std::endl;
  } catch (const std::exception& error) {
    std::cerr << "crawler: " << error.what() << std::endl;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  framework::CheckedOutput output("crawler");
  tk::setProgramName("crawler");
  return output.finish(run(argc, argv));
}
