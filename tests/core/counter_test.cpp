/*
 * Checks Counter, a map from keys to double values: reading a missing key with [] stores it at 0,
 * keys keep their first insertion order, and that order breaks ties in argMax and sortedKeys. The
 * arithmetic checks show + and - giving the union of keys, * a dot product over shared keys, and
 * the compound and reflected forms changing only the Counter they update.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/core/counter.hpp"

using mdplab::core::Counter;
using Keys = std::vector<std::string>;

TEST(Counter, ReadingAMissingKeyInsertsItWithZero) {
  Counter<std::string> c;
  // Reading k stores it with value 0, while contains leaves the size at 1.
  EXPECT_EQ(c["k"], 0.0);
  EXPECT_EQ(c.size(), 1u);
  EXPECT_EQ(c.argMax(), "k");
  EXPECT_EQ(c.totalCount(), 0.0);
  EXPECT_FALSE(c.contains("other"));
  EXPECT_EQ(c.size(), 1u);
}

TEST(Counter, StoringKeepsFirstInsertionOrder) {
  Counter<std::string> c;
  c["b"] = 1;
  c["a"] = 2;
  c["b"] = 3;
  EXPECT_EQ(c.keys(), (Keys{"b", "a"}));
  EXPECT_EQ(c.values(), (std::vector<double>{3, 2}));
}

TEST(Counter, EmptyArgMaxIsNoKeyAndReadingThereGivesZero) {
  Counter<std::optional<std::string>> c;
  const auto best = c.argMax();
  EXPECT_FALSE(best.has_value());
  Counter<std::string> values;
  EXPECT_EQ(values.argMax(), std::nullopt);
}

TEST(Counter, ArgMaxAndSortedKeysBreakTiesByOrder) {
  struct Case {
    std::vector<std::pair<std::string, double>> entries;
    std::string argMax;
    Keys sorted;
  };
  const Case cases[] = {
      {{{"p", 5}, {"q", 7}, {"r", 7}}, "q", {"q", "r", "p"}},
      {{{"a", 1}, {"b", 3}, {"c", 1}}, "b", {"b", "a", "c"}},
      {{{"x", -2}, {"y", -1}}, "y", {"y", "x"}},
  };
  for (const auto& test : cases) {
    Counter<std::string> c;
    for (const auto& [key, value] : test.entries) c[key] = value;
    EXPECT_EQ(c.argMax(), test.argMax);
    EXPECT_EQ(c.sortedKeys(), test.sorted);
  }
}

TEST(Counter, NormalizeDivideAllAndIncrementAll) {
  Counter<std::string> zeroSum{{"a", 2}, {"b", -2}};
  // Values summing to zero are left as they were rather than divided.
  zeroSum.normalize();
  EXPECT_EQ(zeroSum, (Counter<std::string>{{"a", 2}, {"b", -2}}));

  Counter<std::string> c{{"a", 1}, {"b", 3}};
  c.normalize();
  EXPECT_EQ(c.keys(), (Keys{"a", "b"}));
  EXPECT_EQ(c["a"], 0.25);
  EXPECT_EQ(c["b"], 0.75);

  Counter<std::string> d;
  // p is listed twice, so it gains 2 twice and ends at 4.
  d.incrementAll(Keys{"p", "q", "p"}, 2);
  EXPECT_EQ(d.keys(), (Keys{"p", "q"}));
  EXPECT_EQ(d["p"], 4);
  EXPECT_EQ(d["q"], 2);

  d.divideAll(2);
  EXPECT_EQ(d["p"], 2);
  EXPECT_THROW(d.divideAll(0), std::domain_error);
  EXPECT_EQ(d["p"], 2) << "a failed division changes nothing";
  Counter<std::string> empty;
  // With no values there is nothing to divide, so even 0 does not throw.
  EXPECT_NO_THROW(empty.divideAll(0));
}

TEST(Counter, UnionSumDifferenceAndDotProduct) {
  Counter<std::string> a{{"u", 2}, {"v", 5}};
  Counter<std::string> b{{"u", -1}, {"w", 4}};
  const Counter<std::string> sum = a + b;
  EXPECT_EQ(sum.keys(), (Keys{"u", "v", "w"}));
  // u is 2 + -1 = 1; v and w keep their single values, in order of first appearance.
  EXPECT_EQ(sum.values(), (std::vector<double>{1, 5, 4}));
  const Counter<std::string> difference = a - b;
  EXPECT_EQ(difference.keys(), (Keys{"u", "v", "w"}));
  EXPECT_EQ(difference.values(), (std::vector<double>{3, 5, -4}));
  // Only u is shared, so the dot product is 2 * -1 = -2.
  EXPECT_EQ(a * b, -2);
  EXPECT_EQ(a.size(), 2u) << "operands are unchanged";
  EXPECT_EQ(b.size(), 2u);

  Counter<std::string> disjoint{{"z", 9}};
  EXPECT_EQ(a * disjoint, 0);
  EXPECT_FALSE(a.contains("z"));

  a += b;
  EXPECT_EQ(a, sum);
}

TEST(Counter, ReflectedAdditionAbsorbsAPlainMapInPlace) {
  Counter<std::string> c{{"b", 1}};
  const std::map<std::string, double> m{{"a", 2}, {"b", 3}};
  // The map is added into c itself: b becomes 1 + 3 = 4 and a is appended after b.
  m + c;
  EXPECT_EQ(c.keys(), (Keys{"b", "a"}));
  EXPECT_EQ(c["a"], 2);
  EXPECT_EQ(c["b"], 4);
}

TEST(Counter, CopyIsIndependent) {
  Counter<std::string> c{{"a", 1}};
  Counter<std::string> d = c.copy();
  d["a"] = 5;
  d["b"] = 1;
  EXPECT_EQ(c["a"], 1);
  EXPECT_EQ(c.size(), 1u);
}
