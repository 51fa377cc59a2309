/*
 * Checks the text forms of numbers: formatDouble must print the shortest digits that read back to
 * the same double, with exponent form below 1e-4 and from 1e16 up, while Number prints integers
 * without a point and doubles with one.
 */
#include <gtest/gtest.h>

#include <limits>

#include "mdplab/core/numbers.hpp"

using mdplab::core::formatDouble;
using mdplab::core::Number;

// The pairs straddle both switch points: 0.0001 stays plain while 1e-05 does not, and
// 9999999999999998.0 stays plain while 1e16 does not; plain whole doubles keep a trailing ".0".
TEST(FormatDouble, ShortestRoundTripWithPythonExponentRules) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.9, "0.9"},
      {-0.25, "-0.25"},
      {1.0, "1.0"},
      {0.5904900000000002, "0.5904900000000002"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {1e-05, "1e-05"},
      {2.5e-07, "2.5e-07"},
      {-1.5e-10, "-1.5e-10"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1e100, "1e+100"},
      {123.456, "123.456"},
      {-100.0, "-100.0"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(formatDouble(value), text) << value;
}

TEST(Number, WholeNumbersPrintPlainlyAndDoublesKeepTheirPoint) {
  EXPECT_EQ(Number(10).toString(), "10");
  EXPECT_EQ(Number(-100).toString(), "-100");
  EXPECT_EQ(Number(0.0).toString(), "0.0");
  EXPECT_EQ(Number(10.0).toString(), "10.0");
  EXPECT_TRUE(Number(1).isWhole());
  // isWhole follows the constructor used, not the value, so 1.0 built from a double is not whole.
  EXPECT_FALSE(Number(1.0).isWhole());
  EXPECT_EQ(static_cast<double>(Number(-1)), -1.0);
}
