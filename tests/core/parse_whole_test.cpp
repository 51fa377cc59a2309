/*
 * Checks that parseWhole accepts a text only when all of it is one number of the requested type,
 * and returns nothing otherwise. One table gives, for each text and plus-sign rule, the expected
 * result for double, int, long long and 32-bit unsigned, and the loop checks all four on every
 * row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "mdplab/core/parseWhole.hpp"

using mdplab::core::parseWhole;
using mdplab::core::PlusSign;

namespace {

// Each optional holds the expected result for one target type; nullopt means the text must be
// refused.
struct Case {
  std::string_view text;
  PlusSign plus;
  std::optional<double> asDouble;
  std::optional<int> asInt;
  std::optional<long long> asLong;
  std::optional<std::uint32_t> asUnsigned;
};

constexpr auto refused = PlusSign::refused;
constexpr auto accepted = PlusSign::accepted;
constexpr std::nullopt_t none = std::nullopt;

}  // namespace

TEST(ParseWhole, ReadsTheWholeTextOrNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  // Only double accepts a fraction, an exponent or inf; 1e400 overflows double and is refused; any
  // minus sign, even on 0, is refused for the unsigned type; and 4294967295, the largest 32-bit
  // unsigned value, is expected to be refused by int.
  const Case cases[] = {
      {"3", refused, 3, 3, 3, 3u},
      {"-3", refused, -3, -3, -3, none},
      {"-0", refused, -0.0, 0, 0, none},
      {"+3", refused, none, none, none, none},
      {"+3", accepted, 3, 3, 3, 3u},
      {"+-3", accepted, none, none, none, none},
      {"++3", accepted, none, none, none, none},
      {"+", accepted, none, none, none, none},
      {"", accepted, none, none, none, none},
      {" 3", accepted, none, none, none, none},
      {"3 ", accepted, none, none, none, none},
      {"3x", accepted, none, none, none, none},
      {"0x10", accepted, none, none, none, none},
      {"0.5", accepted, 0.5, none, none, none},
      {"1e3", accepted, 1000, none, none, none},
      {"inf", refused, inf, none, none, none},
      {"1e400", accepted, none, none, none, none},
      {"4294967295", accepted, 4294967295.0, none, 4294967295, 4294967295u},
      {"4294967296", accepted, 4294967296.0, none, 4294967296, none},
  };
  for (const Case& c : cases) {
    const auto how = ::testing::Message() << '"' << c.text << (c.plus == accepted ? "\" with '+'" : "\"");
    EXPECT_EQ(parseWhole<double>(c.text, c.plus), c.asDouble) << how;
    EXPECT_EQ(parseWhole<int>(c.text, c.plus), c.asInt) << how;
    EXPECT_EQ(parseWhole<long long>(c.text, c.plus), c.asLong) << how;
    EXPECT_EQ(parseWhole<std::uint32_t>(c.text, c.plus), c.asUnsigned) << how;
  }
}
