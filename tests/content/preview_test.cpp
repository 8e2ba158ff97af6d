// The preview: a screen as the stand-in PC's renderer shows it, page by page.
#include <gtest/gtest.h>

#include <png.h>

#include "content/tools/preview.h"
#include "display/access.h"
#include "tests/content/tool_support.h"

namespace {

constexpr uint8_t FULL_BLOCK = 0xDB;

// The colour shown in the middle of cell (row, column).
uint32_t cellColour(const screens::ScreenPicture& picture, uint32_t row, uint32_t column) {
  uint32_t y = row * hw::CHARACTER_HEIGHT + hw::CHARACTER_HEIGHT / 2;
  uint32_t x = column * hw::DOTS_PER_CHARACTER + hw::DOTS_PER_CHARACTER / 2;
  return picture.pixels[size_t(y) * picture.width + x];
}

// Full blocks, each row in the foreground colour `colourOfRow(row)`.
std::vector<uint8_t> colouredRows(uint32_t rows, uint8_t (*colourOfRow)(uint32_t)) {
  std::vector<uint8_t> image;
  for (uint32_t row = 0; row < rows; ++row) {
    for (uint32_t column = 0; column < ROW_CELLS; ++column) image.insert(image.end(), {FULL_BLOCK, colourOfRow(row)});
  }
  return image;
}

uint8_t cycleOf15(uint32_t row) { return uint8_t(row % 15 + 1); }

TEST(Preview, ShowsAShortScreenAsAWholeDisplay) {
  std::vector<uint8_t> image = {FULL_BLOCK, 0x0F};
  screens::ScreenPicture picture = screens::renderScreen(image, false);
  EXPECT_EQ(picture.width, 720u);
  EXPECT_EQ(picture.height, 400u);
  EXPECT_EQ(cellColour(picture, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(cellColour(picture, 0, 1), 0x000000u);   // a cleared cell
  EXPECT_EQ(cellColour(picture, 24, 79), 0x000000u);
}

TEST(Preview, StitchesTheRowsOfATallScreenInOrder) {
  // 15 colours in turn: each row must show the colour its first 15 rows gave it.
  for (uint32_t rows : {26u, 50u, 63u, 409u}) {
    screens::ScreenPicture picture = screens::renderScreen(colouredRows(rows, cycleOf15), false);
    ASSERT_EQ(picture.height, rows * 16) << rows << " rows";
    std::vector<uint32_t> colours;
    for (uint32_t row = 0; row < 15; ++row) colours.push_back(cellColour(picture, row, 40));
    EXPECT_EQ(std::set<uint32_t>(colours.begin(), colours.end()).size(), 15u);
    for (uint32_t row = 15; row < rows; ++row) {
      ASSERT_EQ(cellColour(picture, row, 40), colours[row % 15]) << "row " << row << " of " << rows;
    }
  }
}

TEST(Preview, ShowsTheMenuInTheMenusColours) {
  // Under the menu colours, colour 4 is the light grey of colour 7 and colour 5 the dark grey of colour 8.
  std::vector<uint8_t> image = {FULL_BLOCK, 0x04, FULL_BLOCK, 0x07, FULL_BLOCK, 0x05, FULL_BLOCK, 0x08};
  screens::ScreenPicture menu = screens::renderScreen(image, true);
  EXPECT_EQ(cellColour(menu, 0, 0), cellColour(menu, 0, 1));
  EXPECT_EQ(cellColour(menu, 0, 2), cellColour(menu, 0, 3));
  screens::ScreenPicture other = screens::renderScreen(image, false);
  EXPECT_NE(cellColour(other, 0, 0), cellColour(other, 0, 1));
  EXPECT_NE(cellColour(other, 0, 2), cellColour(other, 0, 3));
}

class PreviewTool : public fixtures::ScratchTest {};

TEST_F(PreviewTool, WritesAPngOfTheScreen) {
  fixtures::CommandRun run = fixtures::runIn(
      directory, "'" SCREEN_TOOL "' preview '" + (fixtures::DIRECTORY / "document3.screen").string() + "' out.png");
  ASSERT_EQ(run.status, 0) << run.errors;

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&png, (directory / "out.png").c_str()));
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(png.width, 720u);
  EXPECT_EQ(png.height, 400u);

  std::vector<screens::Fault> faults;
  screens::ScreenSource screen =
      screens::parseScreen(fixtures::readFile(fixtures::DIRECTORY / "document3.screen"), "document3", faults);
  screens::ScreenPicture expected = screens::renderScreen(screen.image, false);
  for (size_t i = 0; i < expected.pixels.size(); ++i) {
    uint32_t pixel = uint32_t(pixels[3 * i]) << 16 | uint32_t(pixels[3 * i + 1]) << 8 | pixels[3 * i + 2];
    ASSERT_EQ(pixel, expected.pixels[i]) << "pixel " << i;
  }
}

TEST_F(PreviewTool, RefusesAScreenTooLargeForTheWindow) {
  std::ofstream(directory / "huge.screen") << fixtures::plainScreen(5, 410);
  fixtures::CommandRun run = fixtures::runIn(directory, "'" SCREEN_TOOL "' preview huge.screen out.png");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "huge.screen: the screen is larger than the 65,536 bytes of the text window\n");
  EXPECT_FALSE(std::filesystem::exists(directory / "out.png"));
}

}  // namespace
