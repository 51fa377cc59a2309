#pragma once
// Counter: the one numeric table of the system. A map from keys to doubles
// that keeps first-insertion order, where reading a missing key inserts it
// with 0 and argMax breaks ties by that order.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mdplab/core/hashing.hpp"
#include "mdplab/core/hugePages.hpp"

namespace mdplab::core {

template <class Key>
class Counter {
 public:
  using key_type = Key;
  using mapped_type = double;
  using value_type = std::pair<Key, double>;
  using Entries = std::vector<value_type>;
  using const_iterator = typename Entries::const_iterator;
  using iterator = typename Entries::iterator;

  Counter() = default;

  // Filled from any map of keys to numbers, in that map's order.
  template <class Map>
    requires requires(const Map& m) { m.begin()->first; m.begin()->second; }
  explicit Counter(const Map& map) {
    for (const auto& [key, value] : map) (*this)[key] = static_cast<double>(value);
  }

  Counter(std::initializer_list<value_type> entries) {
    for (const auto& [key, value] : entries) (*this)[key] = value;
  }

  // Reading a missing key inserts it with 0 at the end of the order.
  double& operator[](const Key& key) { return entries_[position(key)].second; }

  // Where a key sits in the insertion order, inserting it with 0 when
  // missing. No entry is ever removed, so a position stays valid as long as
  // the Counter is not assigned anew; begin()[position] is the entry.
  std::size_t position(const Key& key) {
    auto [it, inserted] = index_.try_emplace(key, entries_.size());
    if (inserted) entries_.emplace_back(key, 0.0);
    return it->second;
  }

  // Where a key sits in the insertion order, without inserting it: nothing
  // when absent.
  std::optional<std::size_t> findPosition(const Key& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }

  // Looks a key up without inserting it: nullptr when absent.
  const double* find(const Key& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool contains(const Key& key) const { return index_.contains(key); }
  // The value of a key, 0 when absent, without inserting it.
  double get(const Key& key) const {
    const double* value = find(key);
    return value ? *value : 0.0;
  }
  void set(const Key& key, double value) { (*this)[key] = value; }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(std::size_t n) {
    entries_.reserve(n);
    index_.reserve(n);
  }
  // reserve() for a large table about to be filled at once: the entries'
  // array is advised for huge pages (hugePages.hpp) before it is written.
  void reserveLarge(std::size_t n) {
    reserveHuge(entries_, n);
    index_.reserve(n);
  }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }

  std::vector<Key> keys() const {
    std::vector<Key> result;
    result.reserve(entries_.size());
    for (const auto& entry : entries_) result.push_back(entry.first);
    return result;
  }
  std::vector<double> values() const {
    std::vector<double> result;
    result.reserve(entries_.size());
    for (const auto& entry : entries_) result.push_back(entry.second);
    return result;
  }

  // Each key of the sequence, in order, is incremented by count.
  template <class Keys>
  void incrementAll(const Keys& keys, double count) {
    for (const auto& key : keys) (*this)[key] += count;
  }

  // The first key with the largest value; nothing for an empty Counter.
  std::optional<Key> argMax() const {
    if (entries_.empty()) return std::nullopt;
    const value_type* best = &entries_.front();
    for (const auto& entry : entries_)
      if (entry.second > best->second) best = &entry;
    return best->first;
  }

  // Keys by decreasing value; equal values keep the Counter's order.
  std::vector<Key> sortedKeys() const {
    std::vector<const value_type*> order;
    order.reserve(entries_.size());
    for (const auto& entry : entries_) order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->second > b->second; });
    std::vector<Key> result;
    result.reserve(order.size());
    for (auto* entry : order) result.push_back(entry->first);
    return result;
  }

  double totalCount() const {
    double sum = 0;
    for (const auto& entry : entries_) sum += entry.second;
    return sum;
  }

  // Divides every value by the total; a total of 0 changes nothing.
  void normalize() {
    const double total = totalCount();
    if (total == 0) return;
    for (auto& entry : entries_) entry.second = entry.second / total;
  }

  void divideAll(double divisor) {
    if (entries_.empty()) return;
    if (divisor == 0) throw std::domain_error("float division by zero");
    for (auto& entry : entries_) entry.second = entry.second / divisor;
  }

  Counter copy() const { return *this; }

  // Dot product: walks the smaller operand (the left one on equal sizes) and
  // reads only keys present in both, so neither operand gains entries.
  template <class Map>
  double dot(const Map& other) const {
    double sum = 0;
    if constexpr (std::is_same_v<Map, Counter>) {
      const Counter& x = other.size() < size() ? other : *this;
      const Counter& y = other.size() < size() ? *this : other;
      for (const auto& [key, value] : x)
        if (const double* v = y.find(key)) sum += value * *v;
    } else {
      for (const auto& [key, value] : entries_) {
        auto it = other.find(key);
        if (it != other.end()) sum += value * static_cast<double>(it->second);
      }
    }
    return sum;
  }

  friend double operator*(const Counter& a, const Counter& b) { return a.dot(b); }

  // Union sum: a's keys first, then b's other keys.
  friend Counter operator+(const Counter& a, const Counter& b) { return combine(a, b, 1.0); }
  // Union difference: b's values enter with their sign flipped.
  friend Counter operator-(const Counter& a, const Counter& b) { return combine(a, b, -1.0); }

  Counter& operator+=(const Counter& other) { return *this = *this + other; }

  // Reflected addition: a map that is not a Counter, plus a Counter, adds the
  // map's entries into the Counter in place.
  template <class Map>
    requires(!std::is_same_v<Map, Counter> && requires(const Map& m) { m.begin()->first; })
  friend void operator+(const Map& map, Counter& counter) {
    for (const auto& [key, value] : map) counter[key] += static_cast<double>(value);
  }

  // Equal entries, whatever their order.
  friend bool operator==(const Counter& a, const Counter& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
      const double* other = b.find(key);
      if (!other || *other != value) return false;
    }
    return true;
  }

 private:
  static Counter combine(const Counter& a, const Counter& b, double sign) {
    Counter result;
    result.reserve(a.size() + b.size());
    for (const auto& [key, value] : a) {
      const double* other = b.find(key);
      result[key] = other ? (sign > 0 ? value + *other : value - *other) : value;
    }
    for (const auto& [key, value] : b)
      if (!a.contains(key)) result[key] = sign > 0 ? value : -1 * value;
    return result;
  }

  Entries entries_;
  std::unordered_map<Key, std::size_t, Hash> index_;
};

}  // namespace mdplab::core
