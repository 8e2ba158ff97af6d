// The PNG writer that the recorder, the screen preview and the screenshot key
// share: a picture of a few colours is written as a palette image, one of
// more colours than a palette holds as RGB; either reads back pixel for pixel.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "png/png_file.h"

namespace {

namespace fs = std::filesystem;

struct ReadBack {
  bool colourMapped = false;
  unsigned entries = 0;
  std::vector<uint32_t> pixels;
};

ReadBack readBack(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ReadBack back;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << image.message;
    return back;
  }
  back.colourMapped = image.format & PNG_FORMAT_FLAG_COLORMAP;
  back.entries = image.colormap_entries;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) back.pixels.push_back(uint32_t(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
  return back;
}

class PngWriter : public ::testing::Test {
 protected:
  fs::path file = fs::temp_directory_path() / ("png-writer-" + std::to_string(getpid()) + ".png");
  void TearDown() override { fs::remove(file); }
};

// A machine's picture, its ring of lines turned as a scrolled one's is, with
// the colour of each pixel given by its place top to bottom.
pc::Picture turnedPicture(const std::function<uint32_t(size_t)>& colourAt) {
  pc::Picture picture;
  picture.scroll(250);
  for (unsigned y = 0; y < pc::Picture::HEIGHT; ++y)
    for (unsigned x = 0; x < pc::Picture::WIDTH; ++x) picture.line(y)[x] = colourAt(size_t(y) * pc::Picture::WIDTH + x);
  return picture;
}

std::vector<uint32_t> inOrder(const pc::Picture& picture) {
  std::vector<uint32_t> pixels;
  for (unsigned y = 0; y < pc::Picture::HEIGHT; ++y)
    pixels.insert(pixels.end(), picture.line(y), picture.line(y) + pc::Picture::WIDTH);
  return pixels;
}

TEST_F(PngWriter, AFewColoursAreAPaletteImage) {
  pc::Picture picture = turnedPicture([](size_t i) { return (i / 7) % 3 == 0 ? 0x0000AA : i % 5 ? 0xAAAAAA : 0xFFFF55; });
  pngfile::write(file, picture);
  ReadBack back = readBack(file);
  EXPECT_TRUE(back.colourMapped);
  EXPECT_EQ(back.entries, 3u);
  EXPECT_TRUE(back.pixels == inOrder(picture));
}

TEST_F(PngWriter, APictureOfManyColoursIsRgbInItsRowsOrder) {
  pc::Picture picture = turnedPicture([](size_t i) { return uint32_t(i * 0x010305) & 0xFFFFFF; });
  pngfile::write(file, picture);
  ReadBack back = readBack(file);
  EXPECT_FALSE(back.colourMapped);
  EXPECT_TRUE(back.pixels == inOrder(picture));
}

TEST_F(PngWriter, MoreColoursThanAPaletteHoldsAreRgb) {
  constexpr unsigned WIDTH = 40, HEIGHT = 30;
  std::vector<uint32_t> pixels(WIDTH * HEIGHT);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 0x010305) & 0xFFFFFF;  // 1,200 colours
  pngfile::write(file, WIDTH, HEIGHT, pixels.data());
  ReadBack back = readBack(file);
  EXPECT_FALSE(back.colourMapped);
  EXPECT_TRUE(back.pixels == pixels);
}

TEST_F(PngWriter, ExactlyAFullPaletteIsStillOne) {
  constexpr unsigned WIDTH = 16, HEIGHT = 16;
  std::vector<uint32_t> pixels(WIDTH * HEIGHT);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(0xFF000000u | i * 0x000101);  // top byte ignored
  pngfile::write(file, WIDTH, HEIGHT, pixels.data());
  ReadBack back = readBack(file);
  EXPECT_TRUE(back.colourMapped);
  EXPECT_EQ(back.entries, 256u);
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  EXPECT_TRUE(back.pixels == pixels);
}

TEST_F(PngWriter, AFileThatCannotBeWrittenIsAnError) {
  pc::Picture picture;
  EXPECT_THROW(pngfile::write(fs::temp_directory_path() / "no-such-folder" / "x.png", picture), std::runtime_error);
}

}  // namespace
