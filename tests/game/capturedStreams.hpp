#pragma once
// Catches what is printed through std::cout and std::cerr while it lives.
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

class CapturedStreams {
 public:
  CapturedStreams() : oldOut_(std::cout.rdbuf(out_.rdbuf())), oldErr_(std::cerr.rdbuf(err_.rdbuf())) {}
  ~CapturedStreams() {
    std::cout.rdbuf(oldOut_);
    std::cerr.rdbuf(oldErr_);
  }
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;

  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }
  // True when both streams still write into this capture.
  bool inForce() const { return std::cout.rdbuf() == out_.rdbuf() && std::cerr.rdbuf() == err_.rdbuf(); }
  std::streambuf* originalOut() const { return oldOut_; }

 private:
  std::ostringstream out_;
  std::ostringstream err_;
  std::streambuf* oldOut_;
  std::streambuf* oldErr_;
};
