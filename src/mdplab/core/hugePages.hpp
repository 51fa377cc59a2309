#pragma once
// Large arrays about to be filled: backed by huge pages where the system
// offers them on request, filling one takes a page fault per 2 MiB instead
// of one per 4 KiB (faults are costly, most of all in virtual machines), and
// sweeping it misses the address cache less. Only a hint: anywhere else, or
// when refused, nothing changes.
#include <cstddef>
#include <vector>

namespace mdplab::core {

// Advises the whole huge pages inside [data, data + bytes).
void adviseHugePages(const void* data, std::size_t bytes);

// Room for n elements in v, advised as above before anything is written.
template <class T>
void reserveHuge(std::vector<T>& v, std::size_t n) {
  v.reserve(n);
  adviseHugePages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace mdplab::core
