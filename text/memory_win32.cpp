// Blocks on Windows: the C heap, grown with realloc.
#include <cstdlib>
#include <new>

#include "text/memory_platform.hpp"

MemoryBlock memory_resize(MemoryBlock block, std::size_t /*keep*/, std::size_t capacity) {
  if (capacity == 0) {
    std::free(block.data);
    return {};
  }
  void* data = std::realloc(block.data, capacity);
  if (data == nullptr) throw std::bad_alloc();
  return {static_cast<char*>(data), capacity};
}
