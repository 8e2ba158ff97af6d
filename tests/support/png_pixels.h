// A PNG read back with libpng as RGB, three bytes a pixel, for the tests that
// compare pictures; a file that cannot be read is a test failure and no
// pixels.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testing_support {

struct PngPixels {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool operator==(const PngPixels&) const = default;
};

inline PngPixels readPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  PngPixels pixels;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return pixels;
  }
  image.format = PNG_FORMAT_RGB;
  pixels.width = image.width;
  pixels.height = image.height;
  pixels.rgb.resize(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr)) << image.message;
  return pixels;
}

}  // namespace testing_support
