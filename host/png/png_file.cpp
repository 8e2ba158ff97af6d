#include "host/png/png_file.h"

#include <png.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace pngfile {

namespace {

std::vector<png_byte> rgbBytes(unsigned width, unsigned height, const uint32_t* pixels) {
  std::vector<png_byte> bytes;
  bytes.reserve(size_t(width) * height * 3);
  for (const uint32_t* p = pixels; p != pixels + size_t(width) * height; ++p) {
    bytes.push_back(png_byte(*p >> 16));
    bytes.push_back(png_byte(*p >> 8));
    bytes.push_back(png_byte(*p));
  }
  return bytes;
}

png_image imageOf(unsigned width, unsigned height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  return image;
}

}  // namespace

void write(std::FILE* file, const std::string& name, unsigned width, unsigned height, const uint32_t* pixels) {
  png_image image = imageOf(width, height);
  std::vector<png_byte> rgb = rgbBytes(width, height, pixels);
  if (!png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot write " + name + ": " + why);
  }
  if (std::fflush(file) != 0) throw std::runtime_error("cannot write " + name);
}

void write(const std::filesystem::path& path, unsigned width, unsigned height, const uint32_t* pixels) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path.string());
  write(file.get(), path.string(), width, height, pixels);
}

}  // namespace pngfile
