// Bytes count past 2 GiB (downloads may be that large); a Text, whose positions are
// 32-bit, stops the program rather than grow past INT_MAX bytes.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/conformance/table_routines.hpp"
#include "text/text.hpp"

class LargeValues : public testing::Test {
 protected:
  static constexpr long long kTwoGiB = 1LL << 31;

  // 2 GiB of zero bytes with room for a few more, so appending does not copy.
  static Bytes two_gib() {
    Bytes bytes;
    bytes.reserve(kTwoGiB + 16);
    bytes.resize(kTwoGiB);
    return bytes;
  }
};

TEST_F(LargeValues, BytesCountPastTwoGiB) {
  Bytes big = concat_bytes(two_gib(), Bytes(std::string("\0z", 2)));
  EXPECT_EQ(bytes_length(big), kTwoGiB + 2);
  EXPECT_EQ(big.view().back(), 'z');
  EXPECT_EQ(bytes_length(bytes_left(big, kTwoGiB + 1)), kTwoGiB + 1);
}

TEST_F(LargeValues, TextPastIntMaxStopsTheProgram) {
  EXPECT_DEATH(Text(std::string(kTwoGiB, 'x')), "Text: longer than 2147483647 bytes");
}
