// The picture for terminals that show pixels: a kitty image that is the
// picture itself, and sixels where the area says.
#include "host/terminal/pixel_painter.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <regex>

namespace terminal {
namespace {

pc::Picture testPicture() {
  pc::Picture picture;
  for (unsigned y = 0; y < pc::Picture::HEIGHT; ++y)
    for (unsigned x = 0; x < pc::Picture::WIDTH; ++x)
      picture.pixels[y * pc::Picture::WIDTH + x] = (x / 9 + y / 16) % 3 ? 0x0000AA : uint32_t(x << 8 | y) & 0xFFFFFF;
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

TEST(PixelPainter, SendsTheKittyTerminalThePictureItself) {
  PixelPainter painter(PixelProtocol::Kitty, true);
  painter.place(PictureArea{1, 10, 80, 30}, 10, 20);
  pc::Picture picture = testPicture();
  std::string out = painter.paint(picture);
  EXPECT_NE(out.find("\x1b[2;11H"), std::string::npos) << "the image goes at the area's top-left cell";

  auto commands = kittyCommands(out);
  ASSERT_GE(commands.size(), 3u);
  const std::string& first = commands.front().control;
  for (const char* key : {"a=T", "f=24", "s=720", "v=400", "o=z", "c=80", "r=30", "C=1", "q=2", "m=1"})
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
  for (size_t i = 0; i < picture.pixels.size(); i += 997) {
    uint32_t pixel = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    ASSERT_EQ(pixel, picture.pixels[i]) << "pixel " << i;
  }
}

TEST(PixelPainter, AlternatesKittyImagesSoTheOldOneGoesOnlyAfterTheNewIsPlaced) {
  PixelPainter painter(PixelProtocol::Kitty, false);
  painter.place(PictureArea{0, 0, 80, 30}, 10, 20);
  pc::Picture picture = testPicture();
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    picture.pixels[i] ^= 0xFF;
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
  picture.pixels[0] = 0xFFFFFF;
  EXPECT_TRUE(painter.differs(picture));
}

}  // namespace
}  // namespace terminal
