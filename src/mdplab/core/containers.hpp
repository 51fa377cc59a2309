#pragma once
// Small containers for agents and games: a last-in-first-out Stack, a
// first-in-first-out Queue, a PriorityQueue whose update lowers a priority,
// a PriorityQueueWithFunction that computes priorities itself, and an
// IndexPriorityQueue for many small-integer items.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <queue>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mdplab::core {

// pop() on an empty container.
class EmptyContainerError : public std::runtime_error {
 public:
  explicit EmptyContainerError(const std::string& container)
      : std::runtime_error("pop from an empty " + container) {}
};

template <class T>
class Stack {
 public:
  void push(T item) { list.push_back(std::move(item)); }
  // The item pushed last.
  T pop() {
    if (list.empty()) throw EmptyContainerError("stack");
    T item = std::move(list.back());
    list.pop_back();
    return item;
  }
  bool isEmpty() const { return list.empty(); }

  std::vector<T> list;
};

template <class T>
class Queue {
 public:
  void push(T item) { list.push_back(std::move(item)); }
  // The item pushed earliest of those still held.
  T pop() {
    if (list.empty()) throw EmptyContainerError("queue");
    T item = std::move(list.front());
    list.pop_front();
    return item;
  }
  bool isEmpty() const { return list.empty(); }

  std::deque<T> list;
};

// A min-heap of (priority, count, item): lowest priority first, and among
// equal priorities the earliest push. Items are never compared with one
// another; update() needs their equality only.
template <class Item, class Priority = double>
class PriorityQueue {
 public:
  struct Entry {
    Priority priority;
    long long count;
    Item item;
  };

  void push(Item item, Priority priority) {
    heap.push_back(Entry{std::move(priority), count, std::move(item)});
    ++count;
    std::push_heap(heap.begin(), heap.end(), later);
  }

  Item pop() {
    if (heap.empty()) throw EmptyContainerError("priority queue");
    std::pop_heap(heap.begin(), heap.end(), later);
    Item item = std::move(heap.back().item);
    heap.pop_back();
    return item;
  }

  bool isEmpty() const { return heap.empty(); }

  // Lowers the priority of the first entry (in storage order) holding the
  // item, which keeps its count; a lower or equal priority stays; an item
  // not held is pushed.
  void update(const Item& item, Priority priority) {
    const auto held = std::find_if(heap.begin(), heap.end(), [&](const Entry& e) { return e.item == item; });
    if (held == heap.end()) return push(item, std::move(priority));
    if (held->priority <= priority) return;
    held->priority = std::move(priority);
    // A lowered key only moves towards the root: sift it up within the
    // prefix that ends at it, which is itself a heap.
    std::push_heap(heap.begin(), held + 1, later);
  }

  // Heap storage; heap.front() is the next entry out.
  std::vector<Entry> heap;
  // Entries pushed so far.
  long long count = 0;

 private:
  // The std heap algorithms keep the "largest" on top: the later entry is the smaller one.
  static bool later(const Entry& a, const Entry& b) {
    if (a.priority < b.priority) return false;
    if (b.priority < a.priority) return true;
    return a.count > b.count;
  }
};

// A PriorityQueue whose push computes the priority from the item.
template <class Item, class Priority = double>
class PriorityQueueWithFunction : public PriorityQueue<Item, Priority> {
 public:
  explicit PriorityQueueWithFunction(std::function<Priority(const Item&)> priorityFunction)
      : priorityFunction(std::move(priorityFunction)) {}

  void push(Item item) {
    Priority priority = priorityFunction(item);
    PriorityQueue<Item, Priority>::push(std::move(item), std::move(priority));
  }

  std::function<Priority(const Item&)> priorityFunction;
};

// A PriorityQueue of the indices 0 .. n-1 whose update finds an item at
// once instead of walking the heap. An index is held at most once: when its
// callers push only what it does not hold (or use update), it pops in the
// very order of PriorityQueue over the same calls. A lowered entry leaves a
// stale copy in the heap, skipped when it comes up.
class IndexPriorityQueue {
 public:
  explicit IndexPriorityQueue(std::size_t n) : priority_(n), count_(n), version_(n, 0), held_(n, 0) {}

  bool isEmpty() const { return live_ == 0; }

  // Adds an index that is not held.
  void push(std::uint32_t i, double priority) {
    if (held_[i]) throw std::invalid_argument("IndexPriorityQueue: " + std::to_string(i) + " is held already");
    place(i, priority, pushes_++);
  }

  // Lowers a held index's priority (keeping its push count), or pushes it.
  void update(std::uint32_t i, double priority) {
    if (!held_[i]) return push(i, priority);
    if (priority_[i] <= priority) return;
    --live_;
    place(i, priority, count_[i]);
  }

  std::uint32_t pop() {
    if (live_ == 0) throw EmptyContainerError("priority queue");
    for (;;) {
      const Entry top = heap_.top();
      heap_.pop();
      if (held_[top.index] && version_[top.index] == top.version) {
        held_[top.index] = 0;
        --live_;
        return top.index;
      }
    }
  }

 private:
  struct Entry {
    double priority;
    std::uint64_t count;
    std::uint32_t index;
    std::uint32_t version;  // the index's entry is live while this matches
    // std::priority_queue is a max-heap: "greater" comes out last.
    friend bool operator<(const Entry& a, const Entry& b) {
      if (a.priority < b.priority) return false;
      if (b.priority < a.priority) return true;
      return a.count > b.count;
    }
  };

  void place(std::uint32_t i, double priority, std::uint64_t count) {
    priority_[i] = priority;
    count_[i] = count;
    held_[i] = 1;
    ++live_;
    heap_.push(Entry{priority, count, i, ++version_[i]});
  }

  std::priority_queue<Entry> heap_;
  std::vector<double> priority_;
  std::vector<std::uint64_t> count_;
  std::vector<std::uint32_t> version_;
  std::vector<std::uint8_t> held_;
  std::uint64_t pushes_ = 0;
  std::size_t live_ = 0;
};

}  // namespace mdplab::core
