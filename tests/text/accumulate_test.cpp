// Accumulating in a loop through the rvalue overloads appends in place: the accumulated
// buffer is kept, and it grows geometrically, so n appends cost O(n) bytes copied.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/conformance/table_routines.hpp"
#include "text/text.hpp"

TEST(Accumulate, ConcatBytesOnAMovedValueKeepsItsBuffer) {
  Bytes accumulated = blank_bytes(1);
  accumulated.reserve(1 << 16);
  const char* buffer = accumulated.data();
  const Bytes piece(std::string("\0piece", 6));
  for (int i = 0; i < 1000; ++i) accumulated = concat_bytes(std::move(accumulated), piece);
  EXPECT_EQ(accumulated.data(), buffer);
  EXPECT_EQ(bytes_length(accumulated), 1 + 1000 * 6);
  EXPECT_EQ(accumulated.view().substr(1, 6), piece.view());
}

TEST(Accumulate, ConcatBytesOfTwoMovedValuesHandsTheSecondOnWhenTheFirstIsEmpty) {
  Bytes piece = blank_bytes(4096);
  const char* buffer = piece.data();
  Bytes accumulated = concat_bytes(Bytes(), std::move(piece));
  EXPECT_EQ(accumulated.data(), buffer);
  EXPECT_EQ(bytes_length(accumulated), 4096);

  accumulated = concat_bytes(std::move(accumulated), Bytes(std::string("\0tail", 5)));
  EXPECT_EQ(bytes_length(accumulated), 4096 + 5);
  EXPECT_EQ(accumulated.view().substr(4096), std::string("\0tail", 5));
}

TEST(Accumulate, ConcatTextOnAMovedValueKeepsItsBuffer) {
  Text accumulated = blank_text(64);  // past the small-string buffer
  const char* buffer = accumulated.c_str();
  accumulated = concat_text(std::move(accumulated), "");
  EXPECT_EQ(accumulated.c_str(), buffer);
}

TEST(Accumulate, TextToBytesOfAMovedValueHandsTheBufferOn) {
  Bytes bytes = blank_bytes(4096);
  const char* buffer = bytes.data();
  const Bytes moved = text_to_bytes(std::move(bytes));
  EXPECT_EQ(moved.data(), buffer);
  EXPECT_EQ(bytes_length(moved), 4096);
}

const char* buffer_of(const Text& text) { return text.c_str(); }
const char* buffer_of(const Bytes& bytes) { return bytes.data(); }

// Counts how often the buffer moved while appending `pieces` copies of `piece`.
template <typename Value, typename Append>
int moves_of_buffer(int pieces, const Value& piece, Append append) {
  Value accumulated;
  const char* buffer = buffer_of(accumulated);
  int moves = 0;
  for (int i = 0; i < pieces; ++i) {
    accumulated = append(std::move(accumulated), piece);
    if (buffer_of(accumulated) != buffer) ++moves;
    buffer = buffer_of(accumulated);
  }
  return moves;
}

TEST(Accumulate, AppendsMoveTheBufferLogarithmicallyOften) {
  // Geometric growth moves the buffer about log2(20 MiB) = 25 times; a copy per append
  // moves it on every one of the 20,000 appends.
  const Bytes bytes_piece(std::string(1024, 'b'));
  EXPECT_LE(moves_of_buffer(20000, bytes_piece,
                          [](Bytes&& a, const Bytes& b) { return concat_bytes(std::move(a), b); }),
            40);
  const Text text_piece(std::string(1024, 't'));
  EXPECT_LE(moves_of_buffer(20000, text_piece,
                          [](Text&& a, const Text& b) { return concat_text(std::move(a), b); }),
            40);
}
