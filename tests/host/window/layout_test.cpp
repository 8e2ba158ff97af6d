#include "host/window/layout.h"
#include "host/window/coverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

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

// How much of each dot the pixels show, read back from the bilinear sample
// positions as a renderer would mix them.
std::vector<double> lightPerDot(int source, int target) {
  std::vector<double> light(size_t(source), 0.0);
  for (float sample : coverageSamples(source, target)) {
    double left = std::floor(sample - 0.5);
    double right = sample - 0.5 - left;
    light[size_t(left)] += 1 - right;
    if (right > 0) light[size_t(left) + 1] += right;
  }
  return light;
}

TEST(CoverageSamples, AWholeFactorRepeatsEachDotUnmixed) {
  for (int factor : {1, 2, 3, 5}) {
    std::vector<float> samples = coverageSamples(400, 400 * factor);
    ASSERT_EQ(samples.size(), size_t(400 * factor));
    for (int p = 0; p < 400 * factor; ++p) ASSERT_EQ(samples[size_t(p)], p / factor + 0.5f) << factor << " " << p;
  }
}

TEST(CoverageSamples, EveryDotGetsTheSameShareOfPixels) {
  for (auto [source, target] : {std::pair{400, 540}, {720, 1067}, {400, 1080}, {720, 1440}, {400, 401}, {720, 2879}}) {
    SCOPED_TRACE(testing::Message() << source << " -> " << target);
    std::vector<double> light = lightPerDot(source, target);
    for (int dot = 0; dot < source; ++dot)
      ASSERT_NEAR(light[size_t(dot)], double(target) / source, 1e-4) << "dot " << dot;
  }
}

// A pixel never mixes dots that are not neighbours, nor reaches past the ends.
TEST(CoverageSamples, StayBetweenNeighbouringDots) {
  std::vector<float> samples = coverageSamples(400, 540);
  for (size_t p = 0; p < samples.size(); ++p) {
    ASSERT_GE(samples[p], 0.5f);
    ASSERT_LE(samples[p], 399.5f);
    if (p > 0) {
      ASSERT_GE(samples[p], samples[p - 1]);
    }
  }
  EXPECT_EQ(samples.front(), 0.5f);
  EXPECT_EQ(samples.back(), 399.5f);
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


// The processor's weights: a whole pixel's worth each, a whole factor one dot
// unmixed, every dot the same share of the pixels.
TEST(CoverageTaps, ShareEachPixelOutAmongTheDotsItCovers) {
  struct Case {
    int source, target;
  };
  for (Case c : {Case{400, 540}, Case{720, 1067}, Case{400, 800}, Case{720, 720}, Case{720, 320}, Case{400, 1080}}) {
    SCOPED_TRACE(testing::Message() << c.source << " to " << c.target);
    std::vector<Taps> taps = coverageTaps(c.source, c.target);
    ASSERT_EQ(int(taps.size()), c.target);
    std::vector<double> share(size_t(c.source));
    for (const Taps& t : taps) {
      unsigned total = 0;
      for (size_t i = 0; i < t.weights.size(); ++i) {
        total += t.weights[i];
        share[size_t(t.first) + i] += t.weights[i] / 256.0;
      }
      EXPECT_EQ(total, 256u);
      if (c.target % c.source == 0) {
        EXPECT_EQ(t.weights.size(), 1u);
      }
    }
    for (double s : share) EXPECT_NEAR(s, double(c.target) / c.source, 0.02);
  }
}

}  // namespace
}  // namespace window
