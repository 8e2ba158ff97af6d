// The text screen as terminal cells: each row as the scan line at its middle
// shows it, on a headless stand-in PC.
#include "host/terminal/screen_cells.h"

#include <gtest/gtest.h>

#include "machine/hardware.h"
#include "tests/support/program_run.h"

namespace terminal {
namespace {

constexpr uint32_t BLUE = 0x0000AA, WHITE = 0xFFFFFF, GREY = 0xAAAAAA, BLACK = 0x000000;
constexpr unsigned MIDDLE = hw::CHARACTER_HEIGHT / 2;

class ScreenCells : public testing::Test {
 protected:
  ScreenCells() { machine_.boot(""); }

  void put(unsigned row, unsigned column, uint8_t character, uint8_t attribute) {
    uint16_t offset = uint16_t(2 * (row * hw::SCREEN_COLUMNS + column));
    machine_.write(hw::SEGMENT_TEXT_MEMORY, offset, character);
    machine_.write(hw::SEGMENT_TEXT_MEMORY, uint16_t(offset + 1), attribute);
  }

  void setCrtc(uint8_t index, uint8_t value) {
    machine_.out(hw::VGA_CRTC_INDEX, index);
    machine_.out(hw::VGA_CRTC_DATA, value);
  }

  void setCursor(uint16_t cell, uint8_t start) {
    setCrtc(hw::CRTC_CURSOR_LOCATION_HIGH, uint8_t(cell >> 8));
    setCrtc(hw::CRTC_CURSOR_LOCATION_LOW, uint8_t(cell));
    setCrtc(hw::CRTC_CURSOR_START, start);
  }

  // The display moved: the start address is latched at the next retrace, the
  // row scan in the frame after it.
  void scroll(uint16_t startAddress, uint8_t rowScan) {
    setCrtc(hw::CRTC_START_ADDRESS_HIGH, uint8_t(startAddress >> 8));
    setCrtc(hw::CRTC_START_ADDRESS_LOW, uint8_t(startAddress));
    setCrtc(hw::CRTC_PRESET_ROW_SCAN, rowScan);
    machine_.runToFrameEnd();
  }

  // Polls the status port until displayed line `line` of this frame has begun.
  void pollToLine(unsigned line) {
    uint64_t frameStart = machine_.clock() / hw::DOTS_PER_FRAME * hw::DOTS_PER_FRAME;
    while (machine_.clock() < frameStart + uint64_t(line) * hw::DOTS_PER_LINE) machine_.in(hw::VGA_INPUT_STATUS_1);
  }

  void setDac(uint8_t entry, pc::Rgb6 colour) {
    machine_.out(hw::VGA_DAC_WRITE_INDEX, entry);
    machine_.out(hw::VGA_DAC_DATA, colour.r);
    machine_.out(hw::VGA_DAC_DATA, colour.g);
    machine_.out(hw::VGA_DAC_DATA, colour.b);
  }

  // The cells of the frame now on display, once it has ended.
  CellGrid shown() {
    machine_.runToFrameEnd();
    return sampleScreen(machine_.lastFrame());
  }

  pc::Machine machine_;
};

TEST_F(ScreenCells, ShowsCharactersAsUnicodeInTheirDacColours) {
  put(3, 5, 0xDB, 0x1F);  // full block, white on blue
  put(3, 6, 'A', 0x70);
  CellGrid grid = shown();
  EXPECT_EQ(grid.at(3, 5), (Cell{U'█', WHITE, BLUE}));
  EXPECT_EQ(grid.at(3, 6), (Cell{U'A', BLACK, GREY}));
}

TEST_F(ScreenCells, ShowsNothingWhereTheGlyphIsBlankOrInTheBackgroundColour) {
  put(0, 0, 0x00, 0x1F);
  put(0, 1, 0xFF, 0x1F);
  put(0, 2, 'X', 0x11);
  CellGrid grid = shown();
  for (unsigned column = 0; column < 3; ++column) EXPECT_EQ(grid.at(0, column), (Cell{U' ', BLUE, BLUE})) << column;
}

TEST_F(ScreenCells, BlendsEachRowsColoursOverItsLines) {
  for (unsigned row = 0; row < 6; ++row) put(row, 0, 'x', 0x17);
  machine_.runToFrameEnd();
  pollToLine(2 * hw::CHARACTER_HEIGHT + 11);
  setDac(1, {63, 0, 0});  // shows from row 2's 13th line: 4 of its lines
  pollToLine(4 * hw::CHARACTER_HEIGHT - 1);
  setDac(1, {0, 63, 0});  // ... from row 4's first line
  CellGrid grid = shown();
  EXPECT_EQ(grid.at(1, 0).background, BLUE);
  EXPECT_EQ(grid.at(2, 0).background, 0x400080u) << "blue on 12 lines, red on 4";
  EXPECT_EQ(grid.at(3, 0).background, 0xFF0000u) << "a row wholly in one colour shows it exactly";
  EXPECT_EQ(grid.at(4, 0).background, 0x00FF00u);
  EXPECT_EQ(grid.at(4, 0).foreground, GREY) << "the foreground colour did not change";
}

TEST_F(ScreenCells, FollowsTheStartAddressAndThePresetRowScan) {
  put(10, 0, 'a', 0x07);
  put(11, 0, 'b', 0x07);
  uint16_t row10 = uint16_t(10 * hw::SCREEN_COLUMNS);
  struct Case {
    uint16_t start;
    uint8_t rowScan;
    char32_t top;
  } cases[] = {{row10, 0, U'a'},
               {row10, MIDDLE - 1, U'a'},
               {row10, MIDDLE, U'b'},  // half a row scrolled: the middle line shows the next row
               {uint16_t(row10 - hw::SCREEN_COLUMNS), MIDDLE, U'a'}};
  for (const Case& c : cases) {
    scroll(c.start, c.rowScan);
    EXPECT_EQ(shown().at(0, 0).character, c.top) << c.start << " " << unsigned(c.rowScan);
  }
}

TEST_F(ScreenCells, PutsTheCursorWhereTheVgaShowsIt) {
  const uint16_t cell = 4 * hw::SCREEN_COLUMNS + 7;
  setCursor(cell, 0x0D);
  EXPECT_EQ(shown().cursor, (CursorCell{4, 7}));
  scroll(hw::SCREEN_COLUMNS, 0);
  EXPECT_EQ(shown().cursor, (CursorCell{3, 7}));
  scroll(5 * hw::SCREEN_COLUMNS, 0);
  EXPECT_EQ(shown().cursor, std::nullopt) << "scrolled off the top";
  scroll(0, 0);
  setCursor(cell, 0x0D | hw::CURSOR_START_DISABLE);
  EXPECT_EQ(shown().cursor, std::nullopt);
}

// The whole program: Down in the menu glides the band from the first entry to
// the second, and the cells show it cover more of the second entry's row
// than of the first's before the program writes the highlight there.
TEST(ScreenCellsOfTheMenu, ShowTheBandGlidingBetweenTheEntries) {
  constexpr unsigned FIRST = 7, SECOND = 8, FIELD = 40;
  struct Seen {
    uint32_t first, second;
    uint8_t secondAttribute;
  };
  std::vector<Seen> seen;
  test_support::RunOptions options;
  options.keys = test_support::tap(pc::Key::Down, 100);
  options.onFrame = [&](const pc::FrameRecord& record, pc::Machine& machine) {
    CellGrid grid = sampleScreen(record);
    uint8_t attribute = machine.displayMemory()[2 * (record.startAddress + SECOND * hw::SCREEN_COLUMNS + FIELD) + 1];
    seen.push_back({grid.at(FIRST, FIELD).background, grid.at(SECOND, FIELD).background, attribute});
  };
  test_support::runProgramWith(options);
  ASSERT_GE(seen.size(), 116u) << "the run ends once the glide is over and the menu waits";
  const uint32_t highlight = seen[99].first;
  EXPECT_NE(highlight, seen[99].second) << "before the key the first entry is highlighted";
  EXPECT_EQ(seen.back().second, highlight) << "after the glide the second is";
  EXPECT_EQ(seen.back().first, seen[99].second);
  // The band is blue, the fields grey: the less red, the more band.
  auto red = [](uint32_t colour) { return colour >> 16; };
  bool bandShown = false;
  for (size_t frame = 100; frame < seen.size(); ++frame)
    bandShown |= red(seen[frame].second) < red(seen[frame].first) && seen[frame].secondAttribute != 0x1F;
  EXPECT_TRUE(bandShown) << "the band, not the written highlight, reached the second entry first";
}

// In cells the band moves a line a frame as well: the two fields it glides
// between take its colours in proportion to the lines it covers, in every
// frame of the glide; the fields it never reaches keep their grey exactly.
TEST(ScreenCellsOfTheMenu, ShowTheBandMoveInEveryFrameOfAGlide) {
  constexpr unsigned FIRST = 7, SECOND = 8, UNTOUCHED = 10, FIELD = 40;
  constexpr uint32_t FIELD_GREY = GREY;  // the menu colours' entry 4
  struct Seen {
    uint32_t first, second, untouched;
    bool bandLines;  // DAC entries changed while the frame was shown
  };
  std::vector<Seen> seen;
  test_support::RunOptions options;
  options.keys = test_support::tap(pc::Key::Down, 100);
  options.onFrame = [&](const pc::FrameRecord& record, pc::Machine&) {
    CellGrid grid = sampleScreen(record);
    seen.push_back({grid.at(FIRST, FIELD).background, grid.at(SECOND, FIELD).background,
                    grid.at(UNTOUCHED, FIELD).background, !record.writes.empty()});
  };
  test_support::runProgramWith(options);
  std::vector<Seen> glide;
  for (size_t frame = 100; frame < seen.size(); ++frame)
    if (seen[frame].bandLines) glide.push_back(seen[frame]);
  ASSERT_EQ(glide.size(), 15u) << "the band is drawn in 15 frames";
  Seen before = seen[99];
  for (size_t k = 0; k < glide.size(); ++k) {
    EXPECT_TRUE(glide[k].first != before.first && glide[k].second != before.second)
        << "frame " << k + 1 << " of the glide shows both fields as the one before";
    EXPECT_EQ(glide[k].untouched, FIELD_GREY);
    before = glide[k];
  }
}

}  // namespace
}  // namespace terminal
