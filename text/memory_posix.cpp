// Blocks on POSIX: small ones from malloc, large ones mapped from the system in whole
// huge pages, advised for transparent huge pages and grown with mremap, which moves the
// pages instead of copying them. A freshly touched 4 KiB page costs a fault each; a huge
// page takes 512 of them at once.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "text/memory_platform.hpp"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Smaller blocks stay in the C heap, where a freed block is soon reused with its pages
// already in place: a download's segment buffers come and go at these sizes.
constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

bool is_large(std::size_t capacity) { return capacity >= kLargeBlock; }

std::size_t whole_huge_pages(std::size_t capacity) {
  return (capacity + kHugePage - 1) / kHugePage * kHugePage;
}

char* map_large(std::size_t capacity) {
  void* data = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(data, capacity, MADV_HUGEPAGE);  // only advice: without it the block still works
#endif
  return static_cast<char*>(data);
}

MemoryBlock resize_small(MemoryBlock block, std::size_t keep, std::size_t capacity) {
  if (!is_large(block.capacity)) {
    void* data = std::realloc(block.data, capacity);
    if (data == nullptr) throw std::bad_alloc();
    return {static_cast<char*>(data), capacity};
  }
  char* data = static_cast<char*>(std::malloc(capacity));
  if (data == nullptr) throw std::bad_alloc();
  std::memcpy(data, block.data, keep);
  ::munmap(block.data, block.capacity);
  return {data, capacity};
}

MemoryBlock resize_large(MemoryBlock block, std::size_t keep, std::size_t capacity) {
  capacity = whole_huge_pages(capacity);
  if (is_large(block.capacity)) {
    void* data = ::mremap(block.data, block.capacity, capacity, MREMAP_MAYMOVE);
    if (data == MAP_FAILED) throw std::bad_alloc();
    return {static_cast<char*>(data), capacity};
  }
  char* data = map_large(capacity);
  if (keep > 0) std::memcpy(data, block.data, keep);
  std::free(block.data);
  return {data, capacity};
}

}  // namespace

MemoryBlock memory_resize(MemoryBlock block, std::size_t keep, std::size_t capacity) {
  if (capacity == 0) {
    if (is_large(block.capacity)) {
      ::munmap(block.data, block.capacity);
    } else {
      std::free(block.data);
    }
    return {};
  }
  return is_large(capacity) ? resize_large(block, keep, capacity)
                            : resize_small(block, keep, capacity);
}
