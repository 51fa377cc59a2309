#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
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

namespace {

// A key that names itself by a small number below 10, and by none above:
// rows of small keys come from the direct map, the others from hashing.
struct SmallKey {
  int value = 0;
  std::uint32_t smallKey() const { return value < 10 ? static_cast<std::uint32_t>(value) : mdplab::agents::kSmallKeys; }
  friend bool operator==(const SmallKey&, const SmallKey&) = default;
};

}  // namespace

template <>
struct std::hash<SmallKey> {
  std::size_t operator()(const SmallKey& key) const noexcept { return static_cast<std::size_t>(key.value & 3); }
};

// Keys with and without a small number, mixed and out of order, are numbered
// by arrival as hashed keys are, found again after growth, and forgotten by clear.
TEST(StateRows, SmallKeysAndHashedKeysShareOneNumbering) {
  mdplab::agents::StateRows<SmallKey, int> rows;
  EXPECT_EQ(rows.find(SmallKey{3}), mdplab::agents::noRow);
  const std::vector<int> arrivals = {7, 40, 0, 12, 9, 3, 100, 5, 64, 1};
  for (std::size_t i = 0; i < arrivals.size(); ++i)
    ASSERT_EQ(rows.findOrAdd(SmallKey{arrivals[i]}), static_cast<std::uint32_t>(i));
  for (int more = 200; more < 260; ++more) rows.findOrAdd(SmallKey{more});  // grows the hashed index
  for (std::size_t i = 0; i < arrivals.size(); ++i) {
    EXPECT_EQ(rows.find(SmallKey{arrivals[i]}), static_cast<std::uint32_t>(i)) << arrivals[i];
    EXPECT_EQ(rows.keyAt(static_cast<std::uint32_t>(i)), SmallKey{arrivals[i]});
  }
  for (const int absent : {2, 8, 11, 63})
    EXPECT_EQ(rows.find(SmallKey{absent}), mdplab::agents::noRow) << absent;
  rows.clear();
  EXPECT_EQ(rows.find(SmallKey{7}), mdplab::agents::noRow);
  EXPECT_EQ(rows.findOrAdd(SmallKey{3}), 0u);
  EXPECT_EQ(rows.find(SmallKey{7}), mdplab::agents::noRow);
}
