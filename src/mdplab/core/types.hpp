#pragma once
// Vocabulary types shared by every part of the framework.
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "mdplab/core/numbers.hpp"
#include "mdplab/core/parseWhole.hpp"

namespace mdplab::core {

// Actions are short texts ("north", "exit", "arm-up", "Stop").
using Action = std::string;
// "No action" is an empty optional.
using MaybeAction = std::optional<Action>;
// Lists of actions are returned by reference: MDPs and environments keep them.
using ActionList = std::vector<Action>;

// An action named by its place in a legal list: how a chosen action travels
// from the decision to the environment and the learner without a copy of its
// text or a search for it. It holds while its list lives unchanged (MDPs and
// environments keep their lists for their whole life). Empty: no action.
class ActionRef {
 public:
  ActionRef() = default;
  ActionRef(const ActionList& legal, std::size_t place) : legal_(&legal), place_(place) {}

  explicit operator bool() const { return legal_ != nullptr; }
  const Action& operator*() const { return (*legal_)[place_]; }
  const Action* operator->() const { return &(*legal_)[place_]; }
  std::size_t place() const { return place_; }
  // True when the place is one in that very list: a place in another list
  // says nothing about this one, even where their texts are equal.
  bool placeIn(const ActionList& legal) const { return legal_ == &legal; }

 private:
  const ActionList* legal_ = nullptr;
  std::size_t place_ = 0;
};

// A named agent option: a number, or a text of a number, converted on
// construction ("texts of numbers are accepted as well as numbers"). Its
// errors read as users' scripts know them ("int() with base 10"): kept on purpose.
class OptionValue {
 public:
  OptionValue(double value) : value_(value) {}
  OptionValue(int value) : value_(static_cast<long long>(value)) {}
  OptionValue(long long value) : value_(value) {}
  OptionValue(const char* text) : value_(std::string(text)) {}
  OptionValue(std::string text) : value_(std::move(text)) {}

  double toDouble() const {
    if (auto* d = std::get_if<double>(&value_)) return *d;
    if (auto* i = std::get_if<long long>(&value_)) return static_cast<double>(*i);
    const std::string& text = std::get<std::string>(value_);
    if (const auto number = parseWhole<double>(text)) return *number;
    throw std::invalid_argument("could not convert string to float: '" + text + "'");
  }
  long long toInt() const {
    if (auto* d = std::get_if<double>(&value_)) return static_cast<long long>(*d);
    if (auto* i = std::get_if<long long>(&value_)) return *i;
    const std::string& text = std::get<std::string>(value_);
    if (const auto number = parseWhole<long long>(text)) return *number;
    throw std::invalid_argument("invalid literal for int() with base 10: '" + text + "'");
  }

 private:
  std::variant<double, long long, std::string> value_;
};

}  // namespace mdplab::core
