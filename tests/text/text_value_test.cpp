// A Text never holds a zero byte, however it is made; Bytes keep every byte.
#include <gtest/gtest.h>

#include <string>

#include "tests/conformance/table_routines.hpp"
#include "text/text.hpp"

// Each construction path gives the same cut: the copy made from the first zero byte onward is
// dropped, and a leading zero or a null pointer gives an empty Text.
TEST(TextValue, EveryConstructorCutsAtTheFirstZeroByte) {
  const std::string raw("a\0b", 3);
  EXPECT_EQ(Text(raw).str(), "a");
  EXPECT_EQ(Text(std::string_view(raw)).str(), "a");
  EXPECT_EQ(Text(std::string(raw)).str(), "a");
  EXPECT_EQ(Text(std::string("\0b", 2)).str(), "");
  EXPECT_EQ(Text(static_cast<const char*>(nullptr)).str(), "");
}

// Each operand is already cut when it is built, so the join only sees "a" and "", and += then adds
// only "c".
TEST(TextValue, ConcatenationCannotIntroduceAZeroByte) {
  Text joined = concat_text(Text(std::string("a\0", 2)), Text(std::string("\0b", 2)));
  EXPECT_EQ(joined.str(), "a");
  joined += Text(std::string("c\0d", 3));
  EXPECT_EQ(joined.str(), "ac");
}

// Bytes keep all four bytes through the join and the left cut; turning them into Text gives an
// empty Text, because the first byte is zero.
TEST(BytesValue, KeepsZeroBytesThroughCutsAndJoins) {
  const Bytes zeros(std::string("\0\0", 2));
  const Bytes joined = concat_bytes(zeros, Bytes(std::string("x\0", 2)));
  EXPECT_EQ(joined.str(), std::string("\0\0x\0", 4));
  EXPECT_EQ(bytes_length(joined), 4);
  EXPECT_EQ(bytes_left(joined, 3).str(), std::string("\0\0x", 3));
  EXPECT_EQ(bytes_to_text(joined), Text());
}
