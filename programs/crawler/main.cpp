// crawler: a two-jointed robot learns to crawl while you watch and turn the
// knobs. Reads no command line; the close button ends it with status 0.
#include <exception>
#include <iostream>

#include "mdplab/crawler_ui/graphicsCrawlerDisplay.hpp"
#include "mdplab/framework/checkedOutput.hpp"
#include "mdplab/framework/programEnd.hpp"

namespace {

int run() {
  try {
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

int main() {
  framework::CheckedOutput output("crawler");
  tk::setProgramName("crawler");
  return output.finish(run());
}
