/*
 * Checks the core containers and helpers by what they return: stacks and queues by pop order, the
 * priority queues by draining them against hand-worked or sorted expectations, and the matrix
 * helpers on small matrices. The priority queues pop the lowest priority first, break ties by push
 * order, and treat update as push-if-absent or lower-only, which the randomised tests check
 * against a sorted list and against PriorityQueue itself. pause is driven through string streams.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/core/containers.hpp"
#include "mdplab/core/matrices.hpp"
#include "mdplab/core/process.hpp"

using mdplab::core::EmptyContainerError;
using mdplab::core::PriorityQueue;

namespace {
// Pops until empty and returns the items in pop order, so each queue check reads as one list.
template <class Container>
std::vector<std::string> drain(Container& container) {
  std::vector<std::string> items;
  while (!container.isEmpty()) items.push_back(container.pop());
  return items;
}
using Items = std::vector<std::string>;
}  // namespace

TEST(Stack, PopsTheLastPushedFirst) {
  mdplab::core::Stack<int> stack;
  for (int i : {1, 2, 3}) stack.push(i);
  EXPECT_EQ(stack.pop(), 3);
  EXPECT_EQ(stack.pop(), 2);
  EXPECT_EQ(stack.pop(), 1);
  EXPECT_TRUE(stack.isEmpty());
}

TEST(Queue, PopsTheEarliestPushedFirst) {
  mdplab::core::Queue<int> queue;
  for (int i : {1, 2, 3}) queue.push(i);
  EXPECT_EQ(queue.pop(), 1);
  queue.push(4);
  EXPECT_EQ(queue.pop(), 2);
  EXPECT_EQ(queue.pop(), 3);
  EXPECT_EQ(queue.pop(), 4);
  EXPECT_TRUE(queue.isEmpty());
}

TEST(Containers, PopOnEmptyFailsAndStaysEmpty) {
  mdplab::core::Stack<int> stack;
  mdplab::core::Queue<int> queue;
  PriorityQueue<int> heap;
  EXPECT_THROW(stack.pop(), EmptyContainerError);
  EXPECT_THROW(queue.pop(), EmptyContainerError);
  // The priority queue's failure is caught through std::runtime_error so its exact message can be
  // read.
  try {
    heap.pop();
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "pop from an empty priority queue");
  }
  EXPECT_TRUE(stack.isEmpty());
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_TRUE(heap.isEmpty());
}

// b with priority 1 comes first, then a and c, both 5, in the order they were pushed.
TEST(PriorityQueue, LowestPriorityFirstAndEqualPrioritiesInPushOrder) {
  PriorityQueue<std::string> queue;
  queue.push("a", 5);
  queue.push("b", 1);
  queue.push("c", 5);
  EXPECT_EQ(queue.count, 3);
  EXPECT_EQ(drain(queue), (Items{"b", "a", "c"}));
}

// a keeps its push count 0 when lowered to 2, so it now ties b and wins the tie by being pushed
// earlier.
TEST(PriorityQueue, UpdateLowersKeepingTheFirstCount) {
  PriorityQueue<std::string> queue;
  queue.push("a", 5);
  queue.push("b", 2);
  queue.update("a", 2);
  EXPECT_EQ(queue.count, 2);
  EXPECT_EQ(drain(queue), (Items{"a", "b"}));
}

// Raising a to 9 is ignored and d, not yet held, is pushed with 3, giving d(3), a(5), b(7).
TEST(PriorityQueue, UpdateNeverRaisesAndPushesWhatItDoesNotHold) {
  PriorityQueue<std::string> queue;
  queue.push("a", 5);
  queue.push("b", 7);
  queue.update("a", 9);
  queue.update("d", 3);
  EXPECT_EQ(queue.count, 3);
  EXPECT_EQ(drain(queue), (Items{"d", "a", "b"}));
}

// Many pushes and lowerings against a sorted list of (priority, count).
TEST(PriorityQueue, MatchesASortedListUnderManyUpdates) {
  PriorityQueue<int> queue;
  // Each entry is ((priority, push count), item), so sorting gives exactly the order the queue
  // must pop; item 1, for example, starts with priority 37 % 23 = 14.
  std::vector<std::pair<std::pair<int, long long>, int>> expected;
  long long count = 0;
  for (int item = 0; item < 60; ++item) {
    const int priority = (item * 37) % 23;
    queue.push(item, priority);
    expected.push_back({{priority, count++}, item});
  }
  for (int step = 0; step < 200; ++step) {
    const int item = (step * 13) % 70;  // items 60..69 are new
    // Priorities run from -10 to 20, so some updates lower an item and some would raise it.
    const int priority = (step * 29) % 31 - 10;
    queue.update(item, priority);
    auto held = std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.second == item; });
    // Mirrors update: an unheld item is pushed with a fresh count, a held one only lowered,
    // keeping its count.
    if (held == expected.end())
      expected.push_back({{priority, count++}, item});
    else if (priority < held->first.first)
      held->first.first = priority;
  }
  std::sort(expected.begin(), expected.end());
  for (const auto& [key, item] : expected) EXPECT_EQ(queue.pop(), item);
  EXPECT_TRUE(queue.isEmpty());
}

TEST(PriorityQueueWithFunction, ComputesPrioritiesFromItems) {
  // The priority is minus the length, so longer words pop first and abcd comes before xyzw only by
  // push order.
  mdplab::core::PriorityQueueWithFunction<std::string> queue([](const std::string& s) { return -double(s.size()); });
  for (const char* word : {"ab", "abcd", "a", "xyzw"}) queue.push(word);
  EXPECT_EQ(drain(queue), (Items{"abcd", "xyzw", "ab", "a"}));
  // update takes the priority it is given.
  queue.push("abc");
  // z would get -1 from the function but pops before abc's -3 because update uses -10 as given.
  queue.update("z", -10);
  EXPECT_EQ(drain(queue), (Items{"z", "abc"}));
}

TEST(ManhattanDistance, AddsTheCoordinateDifferences) {
  // |1 - 4| + |2 - 0| = 5 in either argument order, and doubles work too.
  EXPECT_EQ(mdplab::core::manhattanDistance(std::pair{1, 2}, std::pair{4, 0}), 5);
  EXPECT_EQ(mdplab::core::manhattanDistance(std::pair{4, 0}, std::pair{1, 2}), 5);
  EXPECT_EQ(mdplab::core::manhattanDistance(std::pair{1.5, 2.0}, std::pair{1.0, 3.0}), 1.5);
}

TEST(ArrayInvert, Transposes) {
  using M = std::vector<std::vector<int>>;
  EXPECT_EQ(mdplab::core::arrayInvert(M{{1, 2, 3}, {4, 5, 6}}), (M{{1, 4}, {2, 5}, {3, 6}}));
  EXPECT_EQ(mdplab::core::arrayInvert(M{{1, 2}, {3, 4}}), (M{{1, 3}, {2, 4}}));
  EXPECT_EQ(mdplab::core::arrayInvert(M{}), M{});
  EXPECT_THROW(mdplab::core::arrayInvert(M{{1, 2}, {3}}), mdplab::core::RaggedMatrixError);
}

TEST(MatrixAsList, ListsTheCellsHoldingTheValueRowByRow) {
  using Cells = std::vector<std::pair<std::size_t, std::size_t>>;
  const std::vector<std::vector<bool>> matrix{{true, false}, {false, true}};
  EXPECT_EQ(mdplab::core::matrixAsList(matrix), (Cells{{0, 0}, {1, 1}}));
  // The value to match defaults to true; passing false or 7 selects other cells, still in row
  // order.
  EXPECT_EQ(mdplab::core::matrixAsList(matrix, false), (Cells{{0, 1}, {1, 0}}));
  EXPECT_EQ(mdplab::core::matrixAsList(std::vector<std::vector<int>>{{7, 1, 7}}, 7), (Cells{{0, 0}, {0, 2}}));
  EXPECT_EQ(mdplab::core::matrixAsList(std::vector<std::vector<bool>>{}), Cells{});
}

TEST(Pause, PromptsAndConsumesOneLine) {
  std::istringstream in("first\nsecond\n");
  std::ostringstream out;
  mdplab::core::pause(in, out);
  EXPECT_EQ(out.str(), "<Press enter/return to continue>\n");
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "second");
}

TEST(Pause, ReturnsAtTheEndOfInput) {
  std::istringstream in("");
  std::ostringstream out;
  mdplab::core::pause(in, out);
  EXPECT_EQ(out.str(), "<Press enter/return to continue>\n");
}

// Pops in PriorityQueue's order over the same pushes, updates and pops,
// lowered and re-pushed items included.
TEST(IndexPriorityQueue, PopsAsPriorityQueueDoes) {
  mdplab::core::IndexPriorityQueue fast(40);
  PriorityQueue<std::uint32_t> plain;
  std::vector<bool> held(40, false);
  for (int step = 0; step < 3000; ++step) {
    const auto item = static_cast<std::uint32_t>((step * 7919) % 40);
    const double priority = ((step * 104729) % 17) - 8.5;
    // Every fifth step pops from both when anything is held, and the two must agree.
    if (step % 5 == 4 && !plain.isEmpty()) {
      const std::uint32_t popped = plain.pop();
      ASSERT_EQ(fast.pop(), popped) << "step " << step;
      held[popped] = false;
    } else if (!held[item] && step % 3 == 0) {
      fast.push(item, priority);
      plain.push(item, priority);
      held[item] = true;
    } else {
      fast.update(item, priority);
      plain.update(item, priority);
      held[item] = true;
    }
  }
  while (!plain.isEmpty()) ASSERT_EQ(fast.pop(), plain.pop());
  EXPECT_TRUE(fast.isEmpty());
  EXPECT_THROW(fast.pop(), EmptyContainerError);
}

TEST(IndexPriorityQueue, RefusesToHoldAnIndexTwice) {
  mdplab::core::IndexPriorityQueue queue(3);
  queue.push(1, 2.0);
  // A second push of index 1 throws, but update lowers its priority from 2.0 to 1.0 and it is
  // still held only once.
  EXPECT_THROW(queue.push(1, 1.0), std::invalid_argument);
  queue.update(1, 1.0);
  EXPECT_EQ(queue.pop(), 1u);
  EXPECT_TRUE(queue.isEmpty());
}
