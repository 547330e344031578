// Bytes: a counted run of bytes in a block of the C heap, which grows geometrically.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "text/text.hpp"

// Capacity 0 frees the block and gives the empty one. Otherwise realloc grows or allocates. If it
// fails, it throws and the caller's block is still allocated and unchanged.
Bytes::Block Bytes::resized(Block block, std::size_t capacity) {
  if (capacity == 0) {
    std::free(block.data);
    return {};
  }
  void* data = std::realloc(block.data, capacity);
  if (data == nullptr) throw std::bad_alloc();
  return {static_cast<char*>(data), capacity};
}

Bytes::Bytes(const void* data, std::size_t size) {
  if (size == 0) return;
  block_ = resized({}, size);
  std::memcpy(block_.data, data, size);
  size_ = size;
}

Bytes::Bytes(Bytes&& other) noexcept
    : block_(std::exchange(other.block_, {})), size_(std::exchange(other.size_, 0)) {}

Bytes& Bytes::operator=(const Bytes& other) {
  // The copy is built before anything is replaced, so a failed allocation leaves this object as it
  // was.
  if (this != &other) *this = Bytes(other);
  return *this;
}

Bytes& Bytes::operator=(Bytes&& other) noexcept {
  if (this != &other) {
    // The old block is freed only after this object has taken the other's.
    resized(std::exchange(block_, std::exchange(other.block_, {})), 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

Bytes::~Bytes() { resized(block_, 0); }

char* Bytes::data() {
  // An empty Bytes has no block, so data() hands back a shared zero byte instead of null.
  static char none = 0;
  return block_.data != nullptr ? block_.data : &none;
}

void Bytes::reserve(std::size_t capacity) {
  if (capacity > block_.capacity) block_ = resized(block_, capacity);
}

void Bytes::make_room(std::size_t size) {
  // Capacity at least doubles. Holding 16, a need of 17 gives 32, while a need of 40 gives 40.
  if (size > block_.capacity) reserve(std::max(size, 2 * block_.capacity));
}

void Bytes::resize(std::size_t size) {
  make_room(size);
  // Bytes added by growing are zeroed.
  if (size > size_) std::memset(block_.data + size_, 0, size - size_);
  size_ = size;
}

Bytes& Bytes::operator+=(const Bytes& more) {
  const std::size_t count = more.size_;
  if (count == 0) return *this;
  make_room(size_ + count);
  // When appending to itself, make_room may have moved the block, so the source is read from the
  // new block.
  const char* source = &more == this ? block_.data : more.block_.data;  // moved with it
  std::memcpy(block_.data + size_, source, count);
  size_ += count;
  return *this;
}
