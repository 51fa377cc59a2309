/*
 * Turns a double into its shortest round-trip text by taking std::to_chars' scientific digits and
 * exponent and laying them out in fixed or exponent form. Number prints whole values with "%.0f"
 * and every other value through that formatter. twoDecimals is plain printf rounding.
 */
#include "mdplab/core/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace mdplab::core {

std::string formatDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest digits and decimal exponent, from the scientific form d.ddde±XX.
  char buffer[64];
  // Scientific form with no precision gives the shortest digits that read back as the same double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const bool negative = text.front() == '-';
  const std::size_t ePos = text.find('e');
  std::string digits;
  // Drops the sign and the point, so 1.25e+02 leaves "125".
  for (char c : text.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
    if (c != '.') digits += c;
  const int exponent = std::atoi(std::string(text.substr(ePos + 1)).c_str());

  std::string out = negative ? "-" : "";
  // Exponent form, for example 1e16 gives "1e+16" and 1.5e-05 gives "1.5e-05".
  if (exponent < -4 || exponent >= 16) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + exp;
  }
  if (exponent < 0) {
    out += "0.";
    // 1e-4 has exponent -4, so three zeros follow "0." and then "1": 0.0001.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    out += ".0";
  } else {
    // 12.5 gives digits "125" and exponent 1, split after two digits into "12.5".
    out.append(digits, 0, static_cast<std::size_t>(exponent) + 1);
    out += '.';
    out.append(digits, static_cast<std::size_t>(exponent) + 1);
  }
  return out;
}

std::string Number::toString() const {
  if (whole_) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", value_);
    return buffer;
  }
  return formatDouble(value_);
}

std::ostream& operator<<(std::ostream& out, const Number& number) { return out << number.toString(); }

std::string twoDecimals(double value) {
  char buffer[400];  // room for every finite double (1e308 has 309 digits)
  // A negative result means an encoding error, which yields an empty string.
  const int n = std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace mdplab::core
