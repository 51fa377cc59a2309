#pragma once
// Numbers read from texts that are nothing but the number: option values,
// layout cells, agent options. No spaces around it, nothing after it, and a
// value that fits its type; anything else is no number at all.
#include <cstdint>
#include <optional>
#include <string_view>

namespace mdplab::core {

// Whether one '+' may stand before the number ("+3" read as 3). The command
// lines and layout files take it; the agents' options never did.
enum class PlusSign { refused, accepted };

// The number the whole of `text` spells, read as std::from_chars reads it
// (a minus sign only for signed types; for double also "inf" and "nan").
template <class T>
std::optional<T> parseWhole(std::string_view text, PlusSign plus = PlusSign::refused);

extern template std::optional<double> parseWhole<double>(std::string_view, PlusSign);
extern template std::optional<int> parseWhole<int>(std::string_view, PlusSign);
extern template std::optional<long long> parseWhole<long long>(std::string_view, PlusSign);
extern template std::optional<std::uint32_t> parseWhole<std::uint32_t>(std::string_view, PlusSign);

}  // namespace mdplab::core
