#pragma once
// Standard output whose every write is checked. While a CheckedOutput lives,
// std::cout writes through stdio exactly as before (same buffering, same
// order against C stdio), but the first failed write or flush is remembered
// with its reason, because stdio drops a failed buffer and errno is long
// overwritten by the time the program ends. main ends with finish(), which
// turns a failure into "<program>: cannot write output: <reason>" and
// status 1. (A closed pipe still ends the program by SIGPIPE first.)
//
// A standard stream the program was started without (closed, `>&-`) is
// opened on /dev/null, so that no file the program opens takes its number
// and receives the output meant for it; a closed standard output counts as
// a failed write.
#include <streambuf>

namespace mdplab::process {

class CheckedOutput {
 public:
  explicit CheckedOutput(const char* program);
  ~CheckedOutput();
  CheckedOutput(const CheckedOutput&) = delete;
  CheckedOutput& operator=(const CheckedOutput&) = delete;

  // Flushes standard output; returns `status`, or 1 after saying on standard
  // error why the output could not be written.
  int finish(int status);

  // Flushes standard output; whether everything written to it so far (while
  // a CheckedOutput lives) went out. A run asks before it replaces a file
  // with its results: a failed run replaces nothing.
  static bool intact();

 private:
  class Buffer : public std::streambuf {
   public:
    int error = 0;  // errno of the first failed write, 0 while all went well

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

   private:
    void failed();
  };

  // Flushes, and remembers a failure of the flush.
  int flushedError();

  const char* program_;
  Buffer buffer_;
  std::streambuf* saved_;
};

}  // namespace mdplab::process
