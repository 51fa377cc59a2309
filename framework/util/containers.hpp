#pragma once
// Small containers for agents and games: a last-in-first-out Stack, a
// first-in-first-out Queue, a PriorityQueue whose update lowers a priority,
// and a PriorityQueueWithFunction that computes priorities itself.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace framework {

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

}  // namespace framework
