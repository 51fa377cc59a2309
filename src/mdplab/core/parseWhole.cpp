/*
 * Parses a whole text as one number of the given type through std::from_chars, with an optional
 * leading plus sign.
 */
#include "mdplab/core/parseWhole.hpp"

#include <charconv>
#include <system_error>

namespace mdplab::core {

template <class T>
std::optional<T> parseWhole(std::string_view text, PlusSign plus) {
  // from_chars takes a minus sign but no plus sign; "+-3" stays refused.
  if (plus == PlusSign::accepted && text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The text can be empty after the plus is removed. Out-of-range values set an error, and "3x"
  // stops before the end.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// These match the header's extern declarations, so every caller links to these four instances.
template std::optional<double> parseWhole<double>(std::string_view, PlusSign);
template std::optional<int> parseWhole<int>(std::string_view, PlusSign);
template std::optional<long long> parseWhole<long long>(std::string_view, PlusSign);
template std::optional<std::uint32_t> parseWhole<std::uint32_t>(std::string_view, PlusSign);

}  // namespace mdplab::core
