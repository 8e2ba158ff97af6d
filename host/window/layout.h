// Where the 720x400 picture goes in the window: the 4:3 shape a VGA monitor
// gave it, as large as fits, centred, with black borders around it.
#pragma once

#include <vector>

namespace window {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct PictureLayout {
  Rect target;          // in the renderer's output pixels
  // Where scaling by coverage cannot be had: the picture is first enlarged by
  // these whole factors (nearest neighbour), then filtered down to `target`.
  int prescaleX = 1;
  int prescaleY = 1;
  bool operator==(const PictureLayout&) const = default;
};

// For a renderer output of `outputWidth` x `outputHeight` pixels.
PictureLayout layoutPicture(int outputWidth, int outputHeight);

// Scaling one direction of the picture by coverage: each of `target` pixels
// (target >= source) shows the dots it covers, in proportion to how much of it
// each covers, so every dot gets the same share of light wherever it lies and
// a whole factor repeats dots unchanged. A pixel covers at most two dots; the
// result is, for each pixel, the position in the source (in dots, 3.5 being
// the middle of dot 3) at which a bilinear sample mixes those two dots in
// that proportion.
std::vector<float> coverageSamples(int source, int target);

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

// The first window size for a desktop whose usable area is `usableWidth` x
// `usableHeight`: the largest 4:3 size that leaves a margin and enlarges the
// picture by a whole factor in one direction (720x540, 1067x800, 1440x1080,
// ...); on a desktop too small for 720x540, 4:3 in what fits.
Size firstWindowSize(int usableWidth, int usableHeight);

}  // namespace window
