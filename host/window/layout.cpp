#include "host/window/layout.h"

#include <algorithm>
#include <cstdint>

#include "machine/hardware.h"

namespace window {
namespace {

constexpr int ASPECT_WIDTH = 4, ASPECT_HEIGHT = 3;
constexpr int SOURCE_WIDTH = int(hw::PICTURE_WIDTH), SOURCE_HEIGHT = int(hw::PICTURE_HEIGHT);
constexpr int FIRST_MINIMUM_HEIGHT = SOURCE_WIDTH * ASPECT_HEIGHT / ASPECT_WIDTH;  // 720x540
constexpr int MAX_FIRST_FACTOR = 16;
constexpr int DESKTOP_SHARE_PERCENT = 90;  // what the first window may take of the desktop

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

int roundedDiv(int64_t a, int64_t b) { return int((2 * a + b) / (2 * b)); }
int widthForHeight(int height) { return roundedDiv(int64_t(height) * ASPECT_WIDTH, ASPECT_HEIGHT); }
int heightForWidth(int width) { return roundedDiv(int64_t(width) * ASPECT_HEIGHT, ASPECT_WIDTH); }

// The largest 4:3 size within width x height, rounded to whole pixels.
Size fitAspect(int width, int height) {
  if (int64_t(width) * ASPECT_HEIGHT >= int64_t(height) * ASPECT_WIDTH) return {widthForHeight(height), height};
  return {width, heightForWidth(width)};
}

}  // namespace

PictureLayout layoutPicture(int outputWidth, int outputHeight) {
  outputWidth = std::max(outputWidth, 1);
  outputHeight = std::max(outputHeight, 1);
  Size shape = fitAspect(outputWidth, outputHeight);
  shape.width = std::clamp(shape.width, 1, outputWidth);
  shape.height = std::clamp(shape.height, 1, outputHeight);
  PictureLayout layout;
  layout.target = {(outputWidth - shape.width) / 2, (outputHeight - shape.height) / 2, shape.width,
                   shape.height};
  layout.prescaleX = std::max(1, ceilDiv(shape.width, SOURCE_WIDTH));
  layout.prescaleY = std::max(1, ceilDiv(shape.height, SOURCE_HEIGHT));
  return layout;
}

std::vector<float> coverageSamples(int source, int target) {
  // Pixel p covers [p, p + 1) of the target, [p * source, (p + 1) * source) in
  // units of 1/target dot: exact integers.
  std::vector<float> samples(size_t(std::max(target, 0)));
  for (int p = 0; p < target; ++p) {
    int64_t begin = int64_t(p) * source, end = begin + source;
    int64_t dot = begin / target, boundary = (dot + 1) * target;
    double rightShare = end > boundary ? double(end - boundary) / double(source) : 0.0;
    samples[size_t(p)] = float(double(dot) + 0.5 + rightShare);
  }
  return samples;
}

Size firstWindowSize(int usableWidth, int usableHeight) {
  int roomWidth = std::max(usableWidth * DESKTOP_SHARE_PERCENT / 100, ASPECT_WIDTH);
  int roomHeight = std::max(usableHeight * DESKTOP_SHARE_PERCENT / 100, ASPECT_HEIGHT);
  Size best{};
  for (int factor = 1; factor <= MAX_FIRST_FACTOR; ++factor) {
    int width = SOURCE_WIDTH * factor, height = SOURCE_HEIGHT * factor;
    for (Size candidate : {Size{width, heightForWidth(width)}, Size{widthForHeight(height), height}}) {
      if (candidate.width <= roomWidth && candidate.height <= roomHeight && candidate.height > best.height)
        best = candidate;
    }
  }
  if (best.height < FIRST_MINIMUM_HEIGHT) return fitAspect(roomWidth, roomHeight);
  return best;
}

}  // namespace window
