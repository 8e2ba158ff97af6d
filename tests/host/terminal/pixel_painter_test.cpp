// The picture for terminals that show pixels: a kitty image that is the
// picture itself, and sixels where the area says; in either, the picture
// stretched over its area is 4:3 in pixels, centred.
#include "host/terminal/pixel_painter.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <optional>
#include <regex>

namespace terminal {
namespace {

// Its ring of lines turned, as a scrolled machine's is.
pc::Picture testPicture() {
  pc::Picture picture;
  picture.scroll(123);
  for (unsigned y = 0; y < pc::Picture::HEIGHT; ++y)
    for (unsigned x = 0; x < pc::Picture::WIDTH; ++x)
      picture.line(y)[x] = (x / 9 + y / 16) % 3 ? 0x0000AA : uint32_t(x << 8 | y) & 0xFFFFFF;
  return picture;
}

struct KittyCommand {
  std::string control, payload;
};

std::vector<KittyCommand> kittyCommands(const std::string& out) {
  std::vector<KittyCommand> commands;
  std::regex command("\x1b_G([^;\x1b]*);?([^\x1b]*)\x1b\\\\");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), command); it != std::sregex_iterator(); ++it)
    commands.push_back({(*it)[1], (*it)[2]});
  return commands;
}

// What a terminal shows of an image: `width` x `height` pixels, each either
// painted with a colour other than black or not.
struct Shown {
  unsigned width = 0, height = 0;
  std::vector<bool> lit;
  // The box of lit pixels: left, top, right and bottom edges (past the last).
  struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
  };
  Box litBox() const {
    Box box{double(width), double(height), 0, 0};
    for (unsigned y = 0; y < height; ++y)
      for (unsigned x = 0; x < width; ++x)
        if (lit[size_t(y) * width + x]) {
          box.left = std::min(box.left, double(x));
          box.top = std::min(box.top, double(y));
          box.right = std::max(box.right, x + 1.0);
          box.bottom = std::max(box.bottom, y + 1.0);
        }
    return box;
  }
};

std::vector<uint8_t> kittyRgb(const std::vector<KittyCommand>& commands, size_t bytes) {
  std::string payload;
  for (size_t i = 0; i + 1 < commands.size(); ++i) payload += commands[i].payload;
  gsize length = 0;
  guchar* packed = g_base64_decode(payload.c_str(), &length);
  std::vector<uint8_t> rgb(bytes);
  uLongf unpacked = uLongf(rgb.size());
  int result = uncompress(rgb.data(), &unpacked, packed, uLong(length));
  g_free(packed);
  if (result != Z_OK || unpacked != rgb.size()) return {};
  return rgb;
}

unsigned controlValue(const std::string& control, const std::string& key) {
  std::smatch found;
  if (!std::regex_search(control, found, std::regex("(^|,)" + key + "=(\\d+)"))) return 0;
  return unsigned(std::stoul(found[2]));
}

// The lit box of a kitty image as the terminal stretches it over its cells.
std::optional<Shown::Box> kittyShown(const std::string& out, unsigned cellWidth, unsigned cellHeight) {
  auto commands = kittyCommands(out);
  if (commands.size() < 2) return std::nullopt;
  const std::string& head = commands.front().control;
  unsigned width = controlValue(head, "s"), height = controlValue(head, "v");
  std::vector<uint8_t> rgb = kittyRgb(commands, size_t(width) * height * 3);
  if (rgb.empty()) return std::nullopt;
  Shown image{width, height, std::vector<bool>(size_t(width) * height)};
  for (size_t i = 0; i < image.lit.size(); ++i) image.lit[i] = rgb[3 * i] || rgb[3 * i + 1] || rgb[3 * i + 2];
  Shown::Box box = image.litBox();
  double across = double(controlValue(head, "c") * cellWidth) / width;
  double down = double(controlValue(head, "r") * cellHeight) / height;
  return Shown::Box{box.left * across, box.top * down, box.right * across, box.bottom * down};
}

// Plays a sixel image (raster attributes, colour registers, repeats, new
// lines) into the pixels it paints.
std::optional<Shown> playSixels(const std::string& out) {
  size_t start = out.find("\x1bP"), end = out.find("\x1b\\", start);
  if (start == std::string::npos || end == std::string::npos) return std::nullopt;
  start = out.find('q', start);
  std::string data = out.substr(start + 1, end - start - 1);
  Shown shown;
  // Scaled, a sixel encoder may give the black margins colours a little off black.
  constexpr unsigned DARK = 8;  // percent
  std::vector<bool> blackRegister(4096, true);
  unsigned colour = 0, x = 0, band = 0;
  size_t at = 0;
  auto number = [&]() {
    unsigned value = 0;
    while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at]))) value = value * 10 + unsigned(data[at++] - '0');
    return value;
  };
  auto numbers = [&]() {
    std::vector<unsigned> values{number()};
    while (at < data.size() && data[at] == ';') {
      ++at;
      values.push_back(number());
    }
    return values;
  };
  auto paint = [&](char c, unsigned times) {
    for (unsigned i = 0; i < times; ++i, ++x)
      for (unsigned bit = 0; bit < 6; ++bit)
        if ((c - '?') >> bit & 1) {
          unsigned y = band * 6 + bit;
          if (x < shown.width && y < shown.height) shown.lit[size_t(y) * shown.width + x] = !blackRegister[colour];
        }
  };
  while (at < data.size()) {
    char c = data[at++];
    if (c == '"') {
      auto values = numbers();
      if (values.size() < 4) return std::nullopt;
      shown.width = values[2];
      shown.height = values[3];
      shown.lit.assign(size_t(shown.width) * shown.height, false);
    } else if (c == '#') {
      auto values = numbers();
      colour = values[0] % 4096;
      if (values.size() >= 5) blackRegister[colour] = values[2] < DARK && values[3] < DARK && values[4] < DARK;
    } else if (c == '!') {
      unsigned times = number();
      if (at < data.size()) paint(data[at++], times);
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      ++band;
    } else if (c >= '?' && c <= '~') {
      paint(c, 1);
    }
  }
  return shown;
}

pc::Picture litPicture() {
  pc::Picture picture = testPicture();
  for (unsigned y = 0; y < pc::Picture::HEIGHT; ++y)
    for (unsigned x = 0; x < pc::Picture::WIDTH; ++x) picture.line(y)[x] |= 0x303030;  // no dot dark, so the lit box is the picture
  return picture;
}

struct Terminal {
  PictureArea area;
  unsigned cellWidth, cellHeight;
};

void PrintTo(const Terminal& t, std::ostream* out) {
  *out << t.area.columns << "x" << t.area.rows << " cells of " << t.cellWidth << "x" << t.cellHeight;
}

class PictureInItsArea : public testing::TestWithParam<std::tuple<PixelProtocol, Terminal>> {};

// At most half a percent off 4:3, and as far from either side of the area
// as from the other, to a few pixels (sixels end on a whole band of six).
TEST_P(PictureInItsArea, Is4To3InPixelsAndCentred) {
  auto [protocol, terminal] = GetParam();
  PixelPainter painter(protocol, false);
  painter.place(terminal.area, terminal.cellWidth, terminal.cellHeight);
  std::string out = painter.paint(litPicture());
  std::optional<Shown::Box> box;
  if (protocol == PixelProtocol::Kitty) {
    box = kittyShown(out, terminal.cellWidth, terminal.cellHeight);
  } else if (auto shown = playSixels(out)) {
    EXPECT_EQ(shown->width, terminal.area.columns * terminal.cellWidth);
    EXPECT_NEAR(shown->height, terminal.area.rows * terminal.cellHeight, 5) << "whole bands of six rows";
    box = shown->litBox();
  }
  ASSERT_TRUE(box) << "no image in the output";
  double width = box->right - box->left, height = box->bottom - box->top;
  double areaWidth = terminal.area.columns * terminal.cellWidth, areaHeight = terminal.area.rows * terminal.cellHeight;
  EXPECT_NEAR(width / height, 4.0 / 3.0, 4.0 / 3.0 * 0.005) << width << "x" << height;
  EXPECT_TRUE(std::abs(width - areaWidth) < 1.5 || std::abs(height - areaHeight) < 6)
      << "the picture fills the area one way: " << width << "x" << height << " in " << areaWidth << "x" << areaHeight;
  EXPECT_NEAR(box->left, areaWidth - box->right, 3.0) << "centred across";
  EXPECT_NEAR(box->top, areaHeight - box->bottom, 6.0) << "centred down";
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, PictureInItsArea,
    testing::Combine(testing::Values(PixelProtocol::Kitty, PixelProtocol::Sixel),
                     testing::Values(Terminal{{0, 0, 80, 30}, 10, 20},   // just 4:3: no margins
                                     Terminal{{0, 0, 89, 30}, 6, 13},    // a little wider
                                     Terminal{{0, 0, 83, 25}, 8, 16},    // wider
                                     Terminal{{0, 0, 60, 40}, 9, 18},    // taller
                                     Terminal{{0, 0, 101, 43}, 7, 17})));  // a cell short both ways

TEST(PixelPainter, SendsTheKittyTerminalThePictureItself) {
  PixelPainter painter(PixelProtocol::Kitty, true);
  painter.place(PictureArea{1, 10, 80, 30}, 10, 20);
  pc::Picture picture = testPicture();
  std::string out = painter.paint(picture);
  EXPECT_NE(out.find("\x1b[2;11H"), std::string::npos) << "the image goes at the area's top-left cell";

  auto commands = kittyCommands(out);
  ASSERT_GE(commands.size(), 3u);
  const std::string& first = commands.front().control;
  for (const char* key : {"a=T", "f=24", "s=720", "v=400", "o=z", "c=80", "r=30", "C=1", "z=-1", "q=2", "m=1"})
    EXPECT_NE(("," + first + ",").find("," + std::string(key) + ","), std::string::npos) << key << " in " << first;
  std::string payload;
  for (size_t i = 0; i + 1 < commands.size(); ++i) {
    EXPECT_LE(commands[i].payload.size(), 4096u);
    payload += commands[i].payload;
  }
  EXPECT_NE(commands[commands.size() - 2].control.find("m=0"), std::string::npos) << "the last chunk ends the image";
  EXPECT_NE(commands.back().control.find("a=d"), std::string::npos) << "then the image it replaces goes";

  gsize length = 0;
  guchar* packed = g_base64_decode(payload.c_str(), &length);
  std::vector<uint8_t> rgb(pc::Picture::WIDTH * pc::Picture::HEIGHT * 3);
  uLongf unpacked = uLongf(rgb.size());
  ASSERT_EQ(uncompress(rgb.data(), &unpacked, packed, uLong(length)), Z_OK);
  g_free(packed);
  ASSERT_EQ(unpacked, rgb.size());
  for (size_t i = 0; i < size_t(pc::Picture::WIDTH) * pc::Picture::HEIGHT; i += 997) {
    uint32_t pixel = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    ASSERT_EQ(pixel, picture.line(unsigned(i / pc::Picture::WIDTH))[i % pc::Picture::WIDTH]) << "pixel " << i;
  }
}

TEST(PixelPainter, AlternatesKittyImagesSoTheOldOneGoesOnlyAfterTheNewIsPlaced) {
  PixelPainter painter(PixelProtocol::Kitty, false);
  painter.place(PictureArea{0, 0, 80, 30}, 10, 20);
  pc::Picture picture = testPicture();
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    picture.line(0)[i] ^= 0xFF;
    auto commands = kittyCommands(painter.paint(picture));
    std::smatch placed, deleted;
    ASSERT_TRUE(std::regex_search(commands.front().control, placed, std::regex("i=(\\d+)")));
    ASSERT_TRUE(std::regex_search(commands.back().control, deleted, std::regex("i=(\\d+)")));
    EXPECT_NE(placed[1], deleted[1]);
    ids.push_back(placed[1]);
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(ids[0], ids[2]);
}

TEST(PixelPainter, SendsSixelsOnceForEachNewPicture) {
  PixelPainter painter(PixelProtocol::Sixel, true);
  painter.place(PictureArea{0, 2, 40, 15}, 8, 16);
  pc::Picture picture = testPicture();
  EXPECT_TRUE(painter.differs(picture));
  std::string out = painter.paint(picture);
  EXPECT_FALSE(painter.differs(picture));
  size_t start = out.find("\x1bP");
  ASSERT_NE(start, std::string::npos);
  EXPECT_NE(out.find('q', start), std::string::npos) << "a sixel image";
  EXPECT_NE(out.find("\x1b\\", start), std::string::npos) << "ended";
  EXPECT_NE(out.find("\"1;1;320;240"), std::string::npos) << "the size of 40x15 cells of 8x16 pixels";
  EXPECT_TRUE(out.starts_with("\x1b[?2026h"));
  picture.line(0)[0] = 0xFFFFFF;
  EXPECT_TRUE(painter.differs(picture));
}

}  // namespace
}  // namespace terminal
