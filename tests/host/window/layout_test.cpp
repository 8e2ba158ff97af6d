#include "host/window/layout.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace window {
namespace {

constexpr int SOURCE_WIDTH = 720, SOURCE_HEIGHT = 400;

struct LayoutCase {
  int outputWidth, outputHeight;
  PictureLayout expected;
};

TEST(PictureLayout, FitsTheFourByThreeShapeCentredWithWholeEnlargements) {
  const LayoutCase cases[] = {
      {720, 540, {{0, 0, 720, 540}, 1, 2}},           // columns 1:1, rows enlarged twice then filtered down
      {1440, 1080, {{0, 0, 1440, 1080}, 2, 3}},       // columns exactly doubled
      {1920, 1080, {{240, 0, 1440, 1080}, 2, 3}},     // wide: black bars left and right
      {1067, 800, {{0, 0, 1067, 800}, 2, 2}},         // rows exactly doubled
      {800, 800, {{0, 100, 800, 600}, 2, 2}},         // tall: black bars above and below
      {2880, 2160, {{0, 0, 2880, 2160}, 4, 6}},       // high-DPI 1440x1080 at twice the pixels
      {3840, 2160, {{480, 0, 2880, 2160}, 4, 6}},
      {320, 240, {{0, 0, 320, 240}, 1, 1}},           // smaller than the picture: filtered down only
      {1, 1, {{0, 0, 1, 1}, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.outputWidth << "x" << c.outputHeight);
    EXPECT_EQ(layoutPicture(c.outputWidth, c.outputHeight), c.expected);
  }
}

// Every window shape: inside the output, centred to the pixel, 4:3 to the
// rounding, and enlarged by the smallest whole factors that reach the target
// (so the filter only ever shrinks, and a whole factor is shown unfiltered).
TEST(PictureLayout, HoldsForEveryWindowShape) {
  for (int width = 200; width <= 4000; width += 37) {
    for (int height = 150; height <= 2400; height += 29) {
      SCOPED_TRACE(testing::Message() << width << "x" << height);
      auto [target, prescaleX, prescaleY] = layoutPicture(width, height);
      ASSERT_GE(target.x, 0);
      ASSERT_GE(target.y, 0);
      ASSERT_LE(target.x + target.width, width);
      ASSERT_LE(target.y + target.height, height);
      ASSERT_LE(std::abs(2 * target.x + target.width - width), 1);
      ASSERT_LE(std::abs(2 * target.y + target.height - height), 1);
      ASSERT_TRUE(target.width == width || target.height == height);
      ASSERT_LE(std::abs(target.width * 3 - target.height * 4), 3);
      ASSERT_GE(prescaleX * SOURCE_WIDTH, target.width);
      ASSERT_GE(prescaleY * SOURCE_HEIGHT, target.height);
      ASSERT_TRUE(prescaleX == 1 || (prescaleX - 1) * SOURCE_WIDTH < target.width);
      ASSERT_TRUE(prescaleY == 1 || (prescaleY - 1) * SOURCE_HEIGHT < target.height);
    }
  }
}

struct FirstSizeCase {
  int usableWidth, usableHeight;
  Size expected;
};

TEST(FirstWindowSize, IsTheLargestSharpFourByThreeSizeThatLeavesRoom) {
  const FirstSizeCase cases[] = {
      {1366, 740, {720, 540}},     // a small laptop
      {1920, 1050, {1067, 800}},   // full HD under a panel: rows doubled exactly
      {1920, 1200, {1440, 1080}},  // columns doubled exactly
      {2560, 1400, {1600, 1200}},  // rows tripled
      {3840, 2100, {2160, 1620}},  // columns tripled
      {700, 500, {600, 450}},      // too small for 720x540: what fits, still 4:3
      {0, 0, {4, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.usableWidth << "x" << c.usableHeight);
    EXPECT_EQ(firstWindowSize(c.usableWidth, c.usableHeight), c.expected);
  }
}

}  // namespace
}  // namespace window
