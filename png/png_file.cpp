#include "png/png_file.h"

#include <png.h>

#include "files/output_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace pngfile {

namespace {

std::vector<png_byte> rgbBytes(const pc::PictureParts& pixels) {
  std::vector<png_byte> bytes;
  bytes.reserve((pixels.upper.size() + pixels.lower.size()) * 3);
  for (std::span<const uint32_t> part : {pixels.upper, pixels.lower}) {
    for (uint32_t pixel : part) {
      bytes.push_back(png_byte(pixel >> 16));
      bytes.push_back(png_byte(pixel >> 8));
      bytes.push_back(png_byte(pixel));
    }
  }
  return bytes;
}

// A text-mode picture rarely shows more than a few dozen colours: then it is
// written as palette indices, a byte a pixel, which libpng packs to as few
// bits as the palette needs. That is a third of the data of RGB, or less, to
// compress; the pixels read back the same.
struct Indexed {
  std::vector<png_byte> palette;  // red, green, blue of each entry
  std::vector<png_byte> indices;
};

std::optional<Indexed> indexedBytes(const pc::PictureParts& pixels) {
  constexpr unsigned MAX_ENTRIES = 256, SLOTS = 1024;  // a power of two, well above the entries
  std::array<uint32_t, SLOTS> colourAt;
  std::array<int16_t, SLOTS> entryAt;
  entryAt.fill(-1);
  Indexed out;
  out.indices.resize(pixels.upper.size() + pixels.lower.size());
  uint32_t last = ~0u;
  png_byte lastEntry = 0;
  size_t i = 0;
  for (std::span<const uint32_t> part : {pixels.upper, pixels.lower}) {
    for (uint32_t pixel : part) {
      uint32_t colour = pixel & 0xFFFFFF;
      if (colour != last) {
        unsigned slot = (colour * 0x9E3779B1u) >> 22;
        while (entryAt[slot] >= 0 && colourAt[slot] != colour) slot = (slot + 1) % SLOTS;
        if (entryAt[slot] < 0) {
          if (out.palette.size() == 3 * MAX_ENTRIES) return std::nullopt;
          entryAt[slot] = int16_t(out.palette.size() / 3);
          colourAt[slot] = colour;
          out.palette.insert(out.palette.end(), {png_byte(colour >> 16), png_byte(colour >> 8), png_byte(colour)});
        }
        last = colour;
        lastEntry = png_byte(entryAt[slot]);
      }
      out.indices[i++] = lastEntry;
    }
  }
  return out;
}

png_image imageOf(unsigned width, unsigned height, png_uint_32 format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  return image;
}

void writeParts(std::FILE* file, const std::string& name, unsigned width, unsigned height,
                const pc::PictureParts& pixels) {
  std::optional<Indexed> indexed = indexedBytes(pixels);
  png_image image = imageOf(width, height, indexed ? PNG_FORMAT_RGB_COLORMAP : PNG_FORMAT_RGB);
  std::vector<png_byte> rgb;
  if (indexed) {
    image.colormap_entries = png_uint_32(indexed->palette.size() / 3);
  } else {
    rgb = rgbBytes(pixels);
  }
  // The recorder writes a picture for every frame asked for: speed before the
  // last fifth of the file size.
  image.flags |= PNG_IMAGE_FLAG_FAST;
  bool written = indexed ? png_image_write_to_stdio(&image, file, 0, indexed->indices.data(), 0,
                                                     indexed->palette.data())
                         : png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr);
  if (!written) {
    int error = errno;
    std::string why = std::ferror(file) ? std::strerror(error) : image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot write " + name + ": " + why);
  }
  if (std::fflush(file) != 0) throw std::runtime_error("cannot write " + name + ": " + std::strerror(errno));
}

void writeFile(const std::filesystem::path& path, unsigned width, unsigned height, const pc::PictureParts& pixels) {
  files::OutputFile file(path);
  writeParts(file.stream(), path.string(), width, height, pixels);
  file.commit();
}

}  // namespace

void write(const std::filesystem::path& path, unsigned width, unsigned height, const uint32_t* pixels) {
  writeFile(path, width, height, {std::span(pixels, size_t(width) * height), {}});
}

void write(const std::filesystem::path& path, const pc::Picture& picture) {
  writeFile(path, pc::Picture::WIDTH, pc::Picture::HEIGHT, picture.parts());
}

void write(std::FILE* file, const std::string& name, const pc::Picture& picture) {
  writeParts(file, name, pc::Picture::WIDTH, pc::Picture::HEIGHT, picture.parts());
}

}  // namespace pngfile
