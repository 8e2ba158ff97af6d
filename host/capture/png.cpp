#include "host/capture/png.h"

#include <png.h>

#include <stdexcept>
#include <vector>

namespace capture {

void writePng(const std::filesystem::path& path, const pc::Picture& picture) {
  std::vector<uint8_t> rgb;
  rgb.reserve(picture.pixels.size() * 3);
  for (uint32_t pixel : picture.pixels) {
    rgb.push_back(uint8_t(pixel >> 16));
    rgb.push_back(uint8_t(pixel >> 8));
    rgb.push_back(uint8_t(pixel));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = pc::Picture::WIDTH;
  image.height = pc::Picture::HEIGHT;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot write " + path.string() + ": " + why);
  }
}

}  // namespace capture
