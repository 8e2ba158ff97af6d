#include "picture_match.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace window::testing_support {
namespace {

constexpr int FAR_OFF = 32;             // a component further off than this is wrong
constexpr double MOST_FAR_OFF = 0.001;  // share of such pixels a match allows
constexpr double MOST_MEAN_OFF = 1.0;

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

// One direction of the scaling: each window pixel shows the dots under it,
// each in proportion to the length of it that the dot covers.
struct Axis {
  struct Share {
    int dot;
    double weight;
  };
  std::vector<std::vector<Share>> shares;  // per window pixel
  Axis(int size, int target) : shares(size_t(target)) {
    double dotLength = double(target) / size;  // in window pixels
    for (int p = 0; p < target; ++p) {
      for (int dot = int(p / dotLength); dot < size && dot * dotLength < p + 1; ++dot) {
        double covered = std::min(p + 1.0, (dot + 1) * dotLength) - std::max(double(p), dot * dotLength);
        if (covered > 1e-9) shares[size_t(p)].push_back({dot, covered});
      }
    }
  }
};

int component(uint32_t pixel, int shift) { return int(pixel >> shift) & 0xFF; }

double mix(const VgaPicture& picture, const std::vector<Axis::Share>& across,
           const std::vector<Axis::Share>& down, int shift) {
  double sum = 0;
  for (auto [y, wy] : down)
    for (auto [x, wx] : across)
      sum += wx * wy * component(picture.pixels[size_t(y) * VgaPicture::WIDTH + x], shift);
  return sum;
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
    for (int x = 0; x < shown.width; ++x) {
      bool inside = inRows && x >= box.x && x < box.x + box.width;
      int worst = 0;
      for (int shift : {16, 8, 0}) {
        double expected =
            inside ? mix(picture, across.shares[size_t(x - box.x)], down.shares[size_t(y - box.y)], shift) : 0.0;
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
