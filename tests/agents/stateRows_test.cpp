#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "mdplab/agents/stateRows.hpp"

namespace {

// A key whose hash is only its low bits, so that many keys share a home
// bucket and probing runs past each other.
struct Key {
  int value = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace

template <>
struct std::hash<Key> {
  std::size_t operator()(const Key& key) const noexcept { return static_cast<std::size_t>(key.value & 3); }
};

// Rows are numbered in the order keys arrive, keep their values through the
// index growing, and a key never added has no row.
TEST(StateRows, NumbersKeysInArrivalOrderThroughGrowthAndCollisions) {
  mdplab::agents::StateRows<Key, int> rows;
  EXPECT_EQ(rows.find(Key{1}), mdplab::agents::noRow);
  const int count = 100;  // grows the index several times
  for (int i = 0; i < count; ++i) {
    const std::uint32_t row = rows.findOrAdd(Key{i * 7});
    ASSERT_EQ(row, static_cast<std::uint32_t>(i));
    rows[row] = i * 10;
  }
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::uint32_t row = rows.find(Key{i * 7});
    ASSERT_EQ(row, static_cast<std::uint32_t>(i));
    EXPECT_EQ(rows.keyAt(row), Key{i * 7});
    EXPECT_EQ(rows[row], i * 10);
    EXPECT_EQ(rows.findOrAdd(Key{i * 7}), row) << "found again, not added";
  }
  EXPECT_EQ(rows.find(Key{1}), mdplab::agents::noRow);
  rows.clear();
  EXPECT_EQ(rows.find(Key{0}), mdplab::agents::noRow);
  EXPECT_EQ(rows.findOrAdd(Key{5}), 0u);
}
