// Does what a window shows match a picture of the stand-in VGA (the
// recorder's PNG), as a monitor would show it: 4:3, centred on black, each
// dot enlarged evenly?
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "x_server.h"

namespace window::testing_support {

struct VgaPicture {
  static constexpr int WIDTH = 720, HEIGHT = 400;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

// Throws std::runtime_error when the file is not a 720x400 PNG.
VgaPicture readPicture(const std::filesystem::path& path);

struct Difference {
  double farOff = 0;   // share of compared pixels off by more than a blend's rounding
  double meanOff = 0;  // mean difference of a colour component, 0..255
  std::string describe() const;
};

// Compares the window's pixels against `picture` scaled into a window of the
// capture's size: the whole window, or only the part that shows the first
// `pictureRows` lines of the picture (and the borders).
Difference compare(const Capture& shown, const VgaPicture& picture, int pictureRows = VgaPicture::HEIGHT);

bool matches(const Difference& difference);

}  // namespace window::testing_support
