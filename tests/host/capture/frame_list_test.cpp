#include "host/capture/frame_list.h"

#include <gtest/gtest.h>

#include "host/capture/usage_error.h"

namespace capture {
namespace {

TEST(FrameList, NumbersAndRanges) {
  FrameList list = parseFrameList("0,5,10-20,7-7");
  for (uint64_t frame : {0, 5, 7, 10, 15, 20}) EXPECT_TRUE(list.contains(frame)) << frame;
  for (uint64_t frame : {1, 4, 6, 8, 9, 21, 1000}) EXPECT_FALSE(list.contains(frame)) << frame;
  EXPECT_EQ(list.highest(), 20u);
}

TEST(FrameList, BadItemsAreNamed) {
  struct Case {
    const char* list;
    const char* message;
  };
  for (const Case& c : {
           Case{"", "--at: the list of frames is empty"},
           Case{"1,,2", "--at: \"\" is not a frame number"},
           Case{"1,", "--at: \"\" is not a frame number"},
           Case{"a", "--at: \"a\" is not a frame number"},
           Case{"-3", "--at: \"-3\" is not a frame number or a range of them (FIRST-LAST)"},
           Case{"3-", "--at: \"3-\" is not a frame number or a range of them (FIRST-LAST)"},
           Case{"1-2-3", "--at: \"1-2-3\" is not a frame number or a range of them (FIRST-LAST)"},
           Case{"1, 2", "--at: \" 2\" is not a frame number"},
           Case{"20-10", "--at: \"20-10\" is a range that ends before it begins"},
       }) {
    try {
      parseFrameList(c.list);
      ADD_FAILURE() << "accepted: " << c.list;
    } catch (const UsageError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace capture
