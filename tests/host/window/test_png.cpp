#include "test_png.h"

#include <png.h>

#include <vector>

namespace window::testing_support {

std::optional<pc::Picture> readPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  if (image.width != pc::Picture::WIDTH || image.height != pc::Picture::HEIGHT) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return std::nullopt;
  pc::Picture picture;
  for (unsigned y = 0; y < pc::Picture::HEIGHT; ++y) {
    const png_byte* from = &bytes[size_t(y) * pc::Picture::WIDTH * 3];
    for (unsigned x = 0; x < pc::Picture::WIDTH; ++x, from += 3)
      picture.line(y)[x] = uint32_t(from[0]) << 16 | uint32_t(from[1]) << 8 | from[2];
  }
  return picture;
}

}  // namespace window::testing_support
