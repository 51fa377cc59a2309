#pragma once
// Numbers as messages print them: whole numbers plainly, doubles in the
// shortest form that reads back as the same double.
#include <cstdint>
#include <ostream>
#include <string>

namespace mdplab::core {

// Shortest round-trip text of a double, always with a digit after the point,
// exponent form below 1e-4 and from 1e16 on: 0.0, 0.5904900000000002, 1e-05, 1e+16.
std::string formatDouble(double value);

// A reward or other number that is either a whole number or a double and
// keeps that kind in its text form ("10" versus "10.0").
class Number {
 public:
  constexpr Number() = default;
  constexpr Number(double value) : value_(value), whole_(false) {}
  constexpr Number(int value) : value_(value), whole_(true) {}
  constexpr Number(long value) : value_(static_cast<double>(value)), whole_(true) {}
  constexpr Number(long long value) : value_(static_cast<double>(value)), whole_(true) {}

  constexpr double value() const { return value_; }
  constexpr bool isWhole() const { return whole_; }
  constexpr operator double() const { return value_; }

  std::string toString() const;

  friend constexpr bool operator==(const Number& a, const Number& b) {
    return a.value_ == b.value_ && a.whole_ == b.whole_;
  }

 private:
  double value_ = 0.0;
  bool whole_ = false;
};

std::ostream& operator<<(std::ostream& out, const Number& number);

// printf's "%.2f": the two-decimal text of every table, caption and label.
std::string twoDecimals(double value);

}  // namespace mdplab::core
