#include "picture_match.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace window::testing_support {
namespace {

constexpr int FAR_OFF = 40;            // a component further off than this is wrong
constexpr double MOST_FAR_OFF = 0.002;  // share of such pixels a match allows
constexpr double MOST_MEAN_OFF = 1.5;

struct Box {
  int x, y, width, height;
};

// The largest 4:3 box in the window, centred.
Box pictureBox(int width, int height) {
  if (width * 3 >= height * 4) {
    int w = int(std::lround(height * 4.0 / 3.0));
    return {(width - w) / 2, 0, w, height};
  }
  int h = int(std::lround(width * 3.0 / 4.0));
  return {0, (height - h) / 2, width, h};
}

// One direction of the scaling: picture position of a window pixel's centre,
// in a picture first enlarged `whole` times by repeating dots.
struct Axis {
  int size, target, whole;
  Axis(int size, int target) : size(size), target(target), whole(std::max(1, (target + size - 1) / size)) {}
  void sample(int at, int& first, int& second, double& weight) const {
    double u = (at + 0.5) * double(size * whole) / target - 0.5;
    u = std::clamp(u, 0.0, double(size * whole - 1));
    int i = int(std::floor(u));
    weight = u - i;
    first = i / whole;
    second = std::min(i + 1, size * whole - 1) / whole;
  }
};

int component(uint32_t pixel, int shift) { return int(pixel >> shift) & 0xFF; }

double blend(const VgaPicture& picture, int x0, int x1, double wx, int y0, int y1, double wy, int shift) {
  auto at = [&](int x, int y) { return double(component(picture.pixels[size_t(y) * VgaPicture::WIDTH + x], shift)); };
  double top = at(x0, y0) * (1 - wx) + at(x1, y0) * wx;
  double bottom = at(x0, y1) * (1 - wx) + at(x1, y1) * wx;
  return top * (1 - wy) + bottom * wy;
}

}  // namespace

VgaPicture readPicture(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    throw std::runtime_error("cannot read " + path.string());
  if (image.width != unsigned(VgaPicture::WIDTH) || image.height != unsigned(VgaPicture::HEIGHT)) {
    png_image_free(&image);
    throw std::runtime_error(path.string() + " is not 720x400");
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
    throw std::runtime_error("cannot decode " + path.string());
  VgaPicture picture;
  picture.pixels.resize(size_t(VgaPicture::WIDTH) * VgaPicture::HEIGHT);
  for (size_t i = 0; i < picture.pixels.size(); ++i)
    picture.pixels[i] = uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
  return picture;
}

Difference compare(const Capture& shown, const VgaPicture& picture, int pictureRows) {
  Box box = pictureBox(shown.width, shown.height);
  Axis across(VgaPicture::WIDTH, box.width), down(VgaPicture::HEIGHT, box.height);
  int lastY = box.y + int(std::floor(double(pictureRows) * box.height / VgaPicture::HEIGHT)) - 2;
  long compared = 0, farOff = 0;
  double totalOff = 0;
  for (int y = 0; y < shown.height; ++y) {
    bool inRows = y >= box.y && y < box.y + box.height;
    if (inRows && y > lastY) continue;
    int y0 = 0, y1 = 0;
    double wy = 0;
    if (inRows) down.sample(y - box.y, y0, y1, wy);
    for (int x = 0; x < shown.width; ++x) {
      bool inside = inRows && x >= box.x && x < box.x + box.width;
      int x0 = 0, x1 = 0;
      double wx = 0;
      if (inside) across.sample(x - box.x, x0, x1, wx);
      int worst = 0;
      for (int shift : {16, 8, 0}) {
        double expected = inside ? blend(picture, x0, x1, wx, y0, y1, wy, shift) : 0.0;
        int off = int(std::lround(std::abs(expected - component(shown.at(x, y), shift))));
        worst = std::max(worst, off);
        totalOff += off;
      }
      ++compared;
      if (worst > FAR_OFF) ++farOff;
    }
  }
  return {double(farOff) / double(compared), totalOff / (3.0 * double(compared))};
}

bool matches(const Difference& difference) {
  return difference.farOff <= MOST_FAR_OFF && difference.meanOff <= MOST_MEAN_OFF;
}

std::string Difference::describe() const {
  std::ostringstream text;
  text << farOff * 100 << " % of pixels far off, mean difference " << meanOff;
  return text.str();
}

}  // namespace window::testing_support
