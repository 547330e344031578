// Bytes keep every byte while their storage grows, moves between the small and the large
// blocks of the platform's memory, is copied, moved and cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "text/text.hpp"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Byte i of a run that no shift of itself matches.
char pattern(std::size_t i) { return static_cast<char>((i * 7919) ^ (i >> 11)); }

std::string reference(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = pattern(i);
  return bytes;
}

// Sizes on both sides of the platform's switch from heap blocks to mapped ones (4 MiB on
// POSIX) and well past it.
const std::size_t kSizes[] = {0, 1, 1023, 64 * 1024 + 3, 4 * kMiB - 1, 4 * kMiB, 4 * kMiB + 1,
                              9 * kMiB + 7};

}  // namespace

TEST(BytesStorage, AppendingPiecesKeepsEveryByte) {
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string want = reference(size);
    Bytes grown;
    for (std::size_t at = 0, piece = 1; at < size; at += piece, piece = piece * 3 % 70001 + 1) {
      const std::size_t n = std::min(piece, size - at);
      grown = concat_bytes(std::move(grown), Bytes(want.data() + at, n));
    }
    EXPECT_EQ(bytes_length(grown), static_cast<long long>(size));
    EXPECT_TRUE(grown.view() == want);
  }
}

TEST(BytesStorage, WritingInPlaceAfterResizeKeepsEveryByte) {
  // As a reader fills a body: extend by a buffer's worth, write into it, cut to what came.
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string want = reference(size);
    Bytes body;
    for (std::size_t at = 0; at < size;) {
      body.resize(at + 1024);
      const std::size_t n = std::min<std::size_t>(1000, size - at);
      std::copy(want.data() + at, want.data() + at + n, body.data() + at);
      at += n;
      body.resize(at);
    }
    EXPECT_TRUE(body.view() == want);
  }
}

TEST(BytesStorage, ExtendingAfterACutGivesZeroBytes) {
  for (const std::size_t size : {std::size_t{100}, 5 * kMiB}) {
    SCOPED_TRACE(size);
    const std::string want = reference(size);
    Bytes bytes(want);
    bytes.resize(size / 2);
    bytes.resize(size);
    EXPECT_EQ(bytes.view().substr(0, size / 2), std::string_view(want).substr(0, size / 2));
    EXPECT_EQ(bytes.view().substr(size / 2), std::string(size - size / 2, '\0'));
  }
}

TEST(BytesStorage, AppendingAValueToItselfDoublesIt) {
  for (const std::size_t size : {std::size_t{3}, 3 * kMiB}) {
    SCOPED_TRACE(size);
    const std::string want = reference(size);
    Bytes bytes(want);
    bytes += bytes;  // grows past its room, so the storage moves while it is read
    EXPECT_TRUE(bytes.view() == want + want);
  }
}

TEST(BytesStorage, CopiesAreIndependentAndMovesLeaveEmpty) {
  for (const std::size_t size : {std::size_t{10}, 6 * kMiB}) {
    SCOPED_TRACE(size);
    const std::string want = reference(size);
    Bytes original(want);
    Bytes copy = original;
    Bytes assigned;
    assigned = original;
    copy.data()[0] ^= 1;
    assigned.data()[size - 1] ^= 1;
    EXPECT_TRUE(original.view() == want);

    Bytes moved = std::move(original);
    EXPECT_TRUE(moved.view() == want);
    EXPECT_TRUE(original.empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
    moved = std::move(copy);
    EXPECT_EQ(moved.view()[0], static_cast<char>(want[0] ^ 1));
  }
}
