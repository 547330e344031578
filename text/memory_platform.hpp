// Where the bytes of a Bytes value live: blocks of memory that the platform hands out and
// grows. A platform may serve large blocks straight from the system, grow them without
// copying and back them with large pages; small ones come from the C heap.
#pragma once

#include <cstddef>

struct MemoryBlock {
  char* data = nullptr;  // null when capacity is 0
  std::size_t capacity = 0;
};

// A block of at least `capacity` bytes (0: none) that holds the first `keep` bytes of
// `block` (keep <= both capacities); `block` is given up. The capacity may come back
// rounded up. Throws std::bad_alloc when the memory isn't there.
MemoryBlock memory_resize(MemoryBlock block, std::size_t keep, std::size_t capacity);
