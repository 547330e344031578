// An index outside 1..list_size is a programming error: the program stops with a message,
// in every build type, before anything outside the list is read.
#include <gtest/gtest.h>

#include <climits>

#include "text/text.hpp"

TEST(ListItemDeathTest, IndexOutsideTheListStopsTheProgram) {
  const TextList two = {"a", "b"};
  EXPECT_DEATH((void)list_item(two, 0), "list_item: index 0 outside the list's 1 to 2");
  EXPECT_DEATH((void)list_item(two, 3), "list_item: index 3 outside the list's 1 to 2");
  EXPECT_DEATH((void)list_item(two, -1), "index -1");
  EXPECT_DEATH((void)list_item(two, INT_MIN), "index -2147483648");
  EXPECT_DEATH((void)list_item(TextList(), 1), "index 1 outside the list's 1 to 0");
}

TEST(ListItem, ReadsEachIndexFromOneToSize) {
  TextList list;
  list_append(list, "first");
  list_append(list, "");
  list_append(list, "last");
  ASSERT_EQ(list_size(list), 3);
  EXPECT_EQ(list_item(list, 1), Text("first"));
  EXPECT_EQ(list_item(list, 2), Text(""));
  EXPECT_EQ(list_item(list, 3), Text("last"));
}
