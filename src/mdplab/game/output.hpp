#pragma once
// Silencing and diverting what the program prints through std::cout and
// std::cerr. Output written with printf bypasses these streams and is
// neither silenced nor diverted.
//
// The state is process-wide and unguarded: mute and divert from one thread.
#include <streambuf>
#include <string_view>

namespace mdplab::game {

// An output sink that discards everything written to it.
class WritableNull : public std::streambuf {
 public:
  void write(std::string_view /*text*/) {}

 protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char* /*text*/, std::streamsize count) override { return count; }
};

// Discards standard output until unmutePrint. Muting does not nest: a second
// mutePrint does nothing, and one unmutePrint undoes both. Standard error is
// never touched.
void mutePrint();
void unmutePrint();

// Sends both standard streams into `target`. The streams in force at the
// first diversion are saved; diverting again only changes the target.
void divertStandardStreams(std::streambuf* target);
// Puts the saved standard streams back; nothing happens when none are diverted.
void restoreStandardStreams();

}  // namespace mdplab::game
