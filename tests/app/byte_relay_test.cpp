// The relay between a download and its converter: every piece and mark taken in order,
// memory bounded, and a refusal that stops the giver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/byte_relay.hpp"

namespace {

TEST(ByteRelay, TakesEveryPieceAndMarkInOrder) {
  std::string taken;
  std::size_t given = 0;
  {
    ByteRelay relay(
        [&](std::string_view piece) {
          taken.append(piece);
          return true;
        },
        1000,
        [&](int mark) {
          taken += "<" + std::to_string(mark) + ">";
          return true;
        });
    std::string all;
    for (int i = 0; i < 2000; ++i) {
      const std::string piece(static_cast<std::size_t>(i % 700) + 1, static_cast<char>('a' + i % 26));
      all += piece;
      ASSERT_TRUE(relay.give(piece));
      given += piece.size();
      if (i % 7 == 0) {
        all += "<" + std::to_string(i) + ">";
        ASSERT_TRUE(relay.give_mark(i));
      }
    }
    // A piece larger than the limit passes alone.
    ASSERT_TRUE(relay.give(std::string(5000, 'z')));
    all += std::string(5000, 'z');
    EXPECT_TRUE(relay.finish());
    EXPECT_EQ(taken, all);
  }
  EXPECT_GT(given, 1000u);
}

TEST(ByteRelay, ARefusalEndsTheTakingAndTellsTheGiver) {
  std::vector<std::string> taken;
  ByteRelay relay(
      [&](std::string_view piece) {
        taken.emplace_back(piece);
        return taken.size() < 3;
      },
      10);
  int given = 0;
  while (given < 1000 && relay.give(std::string(4, static_cast<char>('0' + given % 10)))) ++given;
  EXPECT_LT(given, 1000);  // the giver heard of the refusal
  EXPECT_FALSE(relay.finish());
  EXPECT_EQ(taken, (std::vector<std::string>{"0000", "1111", "2222"}));  // nothing after it
}

}  // namespace
