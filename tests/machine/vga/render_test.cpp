// The picture the VGA scans out of text memory: glyphs, the ninth column,
// colours, blink, the cursor, panning and the preset row scan.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "machine/hardware.h"
#include "machine/machine.h"
#include "machine/vga/vga_font.h"
#include "tests/machine/machine_probe.h"

namespace {

using namespace probe;

constexpr uint16_t B800 = hw::SEGMENT_TEXT_MEMORY;
constexpr unsigned CELL_WIDTH = 9, CELL_HEIGHT = 16;

// The sixteen text colours of the mode-3 palette, as pixels.
constexpr uint32_t COLOUR[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

bool glyphDot(uint8_t character, unsigned scan, unsigned x) {
  return pc::VGA_FONT[character * pc::VGA_FONT_GLYPH_BYTES + scan] & (0x80 >> x);
}

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.boot("QUORVIEW");
    machine.setPicturesWanted(true);
    hideCursor();
    fillScreen(machine, ' ', 0x07);
  }

  void hideCursor() { setCrtc(machine, hw::CRTC_CURSOR_START, 0x20 | 0x0D); }

  // Runs to the end of the frame after the next, so that what is latched at
  // the frame start is in force, and keeps its picture.
  const pc::Picture& settledPicture() {
    machine.runToFrameEnd();
    machine.runToFrameEnd();
    return *machine.lastFrame().picture;
  }

  // Runs on until frame `number` has ended.
  const pc::Picture& pictureOfFrame(uint64_t number) {
    while (machine.frameNumber() <= number) machine.runToFrameEnd();
    EXPECT_EQ(machine.lastFrame().number, number);
    return *machine.lastFrame().picture;
  }

  // The 9x16 pixels of a cell of the picture, row after row.
  static std::vector<uint32_t> cellPixels(const pc::Picture& p, unsigned row, unsigned column) {
    std::vector<uint32_t> pixels;
    for (unsigned y = 0; y < CELL_HEIGHT; ++y)
      for (unsigned x = 0; x < CELL_WIDTH; ++x)
        pixels.push_back(pixel(p, column * CELL_WIDTH + x, row * CELL_HEIGHT + y));
    return pixels;
  }

  // What a cell should look like: the glyph's 8 columns and the ninth as given.
  static std::vector<uint32_t> expectedCell(uint8_t character, uint32_t fg, uint32_t bg, bool ninthRepeats) {
    std::vector<uint32_t> pixels;
    for (unsigned y = 0; y < CELL_HEIGHT; ++y) {
      for (unsigned x = 0; x < 8; ++x) pixels.push_back(glyphDot(character, y, x) ? fg : bg);
      pixels.push_back(ninthRepeats && glyphDot(character, y, 7) ? fg : bg);
    }
    return pixels;
  }

  void put(unsigned row, unsigned column, uint8_t character, uint8_t attribute) {
    putCell(machine, B800, row * hw::SCREEN_COLUMNS + column, character, attribute);
  }

  pc::Machine machine;
};

TEST_F(Render, AGlyphInItsColours) {
  put(5, 10, 'A', 0x1E);
  put(24, 79, 0x03, 0x4F);
  const pc::Picture& p = settledPicture();
  EXPECT_EQ(cellPixels(p, 5, 10), expectedCell('A', COLOUR[14], COLOUR[1], false));
  EXPECT_EQ(cellPixels(p, 24, 79), expectedCell(0x03, COLOUR[15], COLOUR[4], false));
  EXPECT_EQ(pixel(p, 0, 0), COLOUR[0]);
}

TEST_F(Render, TheNinthColumnRepeatsTheEighthOnlyForLineGraphics) {
  const uint8_t codes[] = {0xC0, 0xC4, 0xCD, 0xDB, 0xDF, 0xB3, 0xBF, 0xE0, 0x5F, 0xFE};
  for (unsigned i = 0; i < std::size(codes); ++i) put(3, i, codes[i], 0x0F);
  const pc::Picture& p = settledPicture();
  for (unsigned i = 0; i < std::size(codes); ++i) {
    bool lineGraphics = codes[i] >= 0xC0 && codes[i] <= 0xDF;
    EXPECT_EQ(cellPixels(p, 3, i), expectedCell(codes[i], COLOUR[15], COLOUR[0], lineGraphics)) << int(codes[i]);
  }
  put(3, 20, 0x08, 0x0F);  // a control code with dots in its eighth column
  setAttribute(machine, hw::ATTRIBUTE_MODE_CONTROL, 0x08);  // line graphics off
  const pc::Picture& off = settledPicture();
  EXPECT_EQ(cellPixels(off, 3, 3), expectedCell(0xDB, COLOUR[15], COLOUR[0], false));
  EXPECT_EQ(cellPixels(off, 3, 20), expectedCell(0x08, COLOUR[15], COLOUR[0], false));
}

TEST_F(Render, ColoursGoThroughThePaletteRegistersToTheDac) {
  put(0, 0, 0xDB, 0x06);  // colour 6 is palette 14h, the brown
  put(0, 1, 0xDB, 0x01);
  setAttribute(machine, 1, 0x3F);  // colour 1 now from DAC entry 63
  setDac(machine, 0x3F, {10, 20, 30});
  const pc::Picture& p = settledPicture();
  EXPECT_EQ(pixel(p, 0, 0), 0xAA5500u);
  EXPECT_EQ(pixel(p, 9, 0), rgb({10, 20, 30}));
}

TEST_F(Render, BlinkingCellsLoseTheirForegroundEverySixteenFrames) {
  put(1, 1, 'B', 0x9E);  // blinking yellow on blue
  put(1, 2, 'C', 0xF0);  // background 7 with blink on, not 15
  auto on = expectedCell('B', COLOUR[14], COLOUR[1], false);
  auto off = expectedCell('B', COLOUR[1], COLOUR[1], false);
  EXPECT_EQ(cellPixels(pictureOfFrame(0), 1, 1), on);
  EXPECT_EQ(cellPixels(pictureOfFrame(15), 1, 1), on);
  EXPECT_EQ(cellPixels(pictureOfFrame(16), 1, 1), off);
  EXPECT_EQ(cellPixels(pictureOfFrame(16), 1, 2), expectedCell('C', COLOUR[7], COLOUR[7], false));
  EXPECT_EQ(cellPixels(pictureOfFrame(31), 1, 1), off);
  EXPECT_EQ(cellPixels(pictureOfFrame(32), 1, 1), on);
  EXPECT_EQ(cellPixels(pictureOfFrame(32), 1, 2), expectedCell('C', COLOUR[0], COLOUR[7], false));

  setAttribute(machine, hw::ATTRIBUTE_MODE_CONTROL, 0x04);  // blink off: bit 7 is bright background
  EXPECT_EQ(cellPixels(pictureOfFrame(49), 1, 2), expectedCell('C', COLOUR[0], COLOUR[15], false));
  EXPECT_EQ(cellPixels(pictureOfFrame(49), 1, 1), expectedCell('B', COLOUR[14], COLOUR[9], false));
}

TEST_F(Render, TheCursorFillsItsLinesInTheForegroundAndBlinks) {
  put(2, 0, ' ', 0x1E);
  setCrtc(machine, hw::CRTC_CURSOR_START, 0x0D);
  std::vector<uint32_t> withCursor = expectedCell(' ', COLOUR[14], COLOUR[1], false);
  std::fill(withCursor.begin() + 13 * CELL_WIDTH, withCursor.begin() + 15 * CELL_WIDTH, COLOUR[14]);
  std::vector<uint32_t> blank = expectedCell(' ', COLOUR[14], COLOUR[1], false);

  EXPECT_EQ(cellPixels(pictureOfFrame(0), 2, 0), withCursor);  // left at row 2 by the boot screen
  EXPECT_EQ(cellPixels(pictureOfFrame(15), 2, 0), withCursor);
  EXPECT_EQ(cellPixels(pictureOfFrame(16), 2, 0), blank);
  EXPECT_EQ(cellPixels(pictureOfFrame(32), 2, 0), withCursor);
  EXPECT_EQ(cellPixels(pictureOfFrame(32), 2, 1), expectedCell(' ', COLOUR[7], COLOUR[0], false));

  struct Hidden {
    uint8_t start, end;
    uint16_t location;
    const char* why;
  };
  const Hidden hidden[] = {{0x2D, 0x0E, 160, "bit 5"}, {0x0E, 0x0D, 160, "end before start"},
                           {0x0D, 0x0E, 2000, "below the screen"}};
  for (const Hidden& h : hidden) {
    setCrtc(machine, hw::CRTC_CURSOR_START, h.start);
    setCrtc(machine, hw::CRTC_CURSOR_END, h.end);
    setCrtc(machine, hw::CRTC_CURSOR_LOCATION_HIGH, uint8_t(h.location >> 8));
    setCrtc(machine, hw::CRTC_CURSOR_LOCATION_LOW, uint8_t(h.location));
    uint64_t visibleFrame = (machine.frameNumber() / 32 + 1) * 32;
    const pc::Picture& p = pictureOfFrame(visibleFrame);
    EXPECT_EQ(cellPixels(p, 2, 0), blank) << h.why;
    for (unsigned y = 0; y < pc::Picture::HEIGHT; ++y)
      for (unsigned x = 0; x < pc::Picture::WIDTH; x += 3)
        if (pixel(p, x, y) == COLOUR[14] && !(y / 16 == 2 && x < 9)) FAIL() << h.why << " at " << x << "," << y;
  }
}

TEST_F(Render, TheCursorLocationIsAnAddressInMemoryNotOnTheScreen) {
  put(2, 0, ' ', 0x0F);
  setCrtc(machine, hw::CRTC_CURSOR_START, 0x0D);
  setStartAddress(machine, 80);  // the screen starts a row further on
  const pc::Picture& p = pictureOfFrame(2);
  EXPECT_EQ(pixel(p, 4, 16 + 13), COLOUR[15]);  // cursor cell 160 is now on screen row 1
  EXPECT_EQ(pixel(p, 4, 32 + 13), COLOUR[0]);
}

// Line by line, a panned picture is the unpanned one moved left, with the
// 81st cell (the first of the next row in memory) coming in at the right.
TEST_F(Render, PanningShiftsThePictureLeftAndFetchesAnEightyFirstCell) {
  for (unsigned cell = 0; cell < 2000; ++cell)
    putCell(machine, B800, cell, uint8_t(0xB0 + cell % 3), uint8_t(1 + cell % 15));
  setPanning(machine, 8);
  const pc::Picture unpanned = settledPicture();
  struct Case {
    uint8_t pan;
    unsigned shift;
  };
  for (Case c : {Case{0, 1}, Case{3, 4}, Case{7, 8}, Case{8, 0}, Case{9, 0}, Case{15, 0}}) {
    setPanning(machine, c.pan);
    const pc::Picture& p = settledPicture();
    unsigned wrong = 0;
    for (unsigned y = 0; y + 16 < pc::Picture::HEIGHT; ++y)
      for (unsigned x = 0; x < pc::Picture::WIDTH; ++x) {
        unsigned from = x + c.shift;
        uint32_t want = from < 720 ? pixel(unpanned, from, y) : pixel(unpanned, from - 720, y + 16);
        wrong += pixel(p, x, y) != want;
      }
    EXPECT_EQ(wrong, 0u) << "panning " << int(c.pan);
    EXPECT_EQ(machine.lastFrame().panning, c.pan);
  }
}

TEST_F(Render, PresetRowScanMovesThePictureUpByScanLines) {
  for (unsigned cell = 0; cell < 2080; ++cell) putCell(machine, B800, cell, uint8_t('A' + cell % 26), 0x0F);
  const pc::Picture unscanned = settledPicture();
  for (uint8_t rows : {1, 5, 15}) {
    setCrtc(machine, hw::CRTC_PRESET_ROW_SCAN, rows);
    const pc::Picture& p = settledPicture();
    unsigned wrong = 0;
    for (unsigned y = 0; y + rows < pc::Picture::HEIGHT; ++y)
      for (unsigned x = 0; x < pc::Picture::WIDTH; ++x) wrong += pixel(p, x, y) != pixel(unscanned, x, y + rows);
    EXPECT_EQ(wrong, 0u) << "row scan " << int(rows);
    // At the bottom the 26th row of memory comes in.
    uint8_t character = uint8_t('A' + 2000 % 26);
    unsigned scan = (399 + rows) % CELL_HEIGHT;
    for (unsigned x = 0; x < 8; ++x)
      EXPECT_EQ(pixel(p, x, 399), glyphDot(character, scan, x) ? COLOUR[15] : COLOUR[0]) << int(rows);
  }
}

TEST_F(Render, TheStartAddressPicksTheFirstCellAndMemoryWrapsAt32768Cells) {
  machine.out(hw::VGA_GRAPHICS_INDEX, hw::GRAPHICS_MISCELLANEOUS);
  machine.out(hw::VGA_GRAPHICS_DATA, hw::GRAPHICS_MISC_TEXT_WINDOW);
  putCell(machine, hw::SEGMENT_TEXT_WINDOW, 32767, 0xDB, 0x0C);
  putCell(machine, hw::SEGMENT_TEXT_WINDOW, 0, 0xDB, 0x0A);
  setStartAddress(machine, 32767);
  const pc::Picture& p = settledPicture();
  EXPECT_EQ(cellPixels(p, 0, 0), expectedCell(0xDB, COLOUR[12], COLOUR[0], true));
  EXPECT_EQ(cellPixels(p, 0, 1), expectedCell(0xDB, COLOUR[10], COLOUR[0], true));
}

TEST_F(Render, WritesDuringAFrameShowFromTheLineTheBeamHasNotReached) {
  machine.runToFrameEnd();
  pollTo(machine, 100 * LINE - 150);  // rows 0..5 and four lines of row 6 are drawn
  for (unsigned column = 0; column < 80; ++column) {
    put(6, column, 0xDB, 0x0F);
    put(2, column, 0xDB, 0x0F);
  }
  machine.runToFrameEnd();
  const pc::Picture& p = *machine.lastFrame().picture;
  EXPECT_EQ(pixel(p, 40, 99), COLOUR[0]);
  EXPECT_EQ(pixel(p, 40, 100), COLOUR[15]);
  EXPECT_EQ(pixel(p, 40, 40), COLOUR[0]);
  EXPECT_EQ(pixel(settledPicture(), 40, 40), COLOUR[15]);
}

// Whatever a line is drawn from, a change of it in the middle of a frame
// shows from the first line the beam has not reached: the lines above are as
// the frame would be without it, those below as if it had been made before
// the frame began (latched registers aside, which wait for the next frame).
void placeCursor(pc::Machine& m, uint16_t cell) {
  setCrtc(m, hw::CRTC_CURSOR_LOCATION_HIGH, uint8_t(cell >> 8));
  setCrtc(m, hw::CRTC_CURSOR_LOCATION_LOW, uint8_t(cell));
}

TEST(ChangesMidFrame, ShowFromTheLineTheBeamHasNotReached) {
  struct Change {
    const char* name;
    std::function<void(pc::Machine&)> make;
  };
  const Change changes[] = {
      {"a cell", [](pc::Machine& m) { putCell(m, B800, 7 * 80 + 3, 'Q', 0x4E); }},
      {"the cursor's place", [](pc::Machine& m) { placeCursor(m, 12 * 80 + 5); }},
      {"the cursor's lines", [](pc::Machine& m) { setCrtc(m, hw::CRTC_CURSOR_START, 0x02); }},
      {"the underline's line", [](pc::Machine& m) { setCrtc(m, hw::CRTC_UNDERLINE_LOCATION, 0x0E); }},
      {"the character height", [](pc::Machine& m) { setCrtc(m, hw::CRTC_MAX_SCAN_LINE, 0x4D); }},
      {"the row length", [](pc::Machine& m) { setCrtc(m, hw::CRTC_OFFSET, 41); }},
      {"blinking off", [](pc::Machine& m) { setAttribute(m, hw::ATTRIBUTE_MODE_CONTROL, 0x04); }},
      {"line graphics off", [](pc::Machine& m) { setAttribute(m, hw::ATTRIBUTE_MODE_CONTROL, 0x08); }},
      {"a palette register", [](pc::Machine& m) { setAttribute(m, 0x01, 0x3C); }},
      {"a DAC entry", [](pc::Machine& m) { setDac(m, 0x07, {63, 0, 21}); }},
      {"the pel mask", [](pc::Machine& m) { m.out(hw::VGA_DAC_PEL_MASK, 0x0F); }},
  };
  // Glyphs of every kind, line graphics, underlined and blinking cells, and
  // the cursor on, in a frame where both blinks show.
  auto bootAndFill = [](pc::Machine& m) {
    m.boot("");
    for (uint32_t cell = 0; cell < 2000; ++cell)
      putCell(m, B800, cell, uint8_t(cell * 37 % 256), uint8_t(cell % 3 == 0 ? 0x01 : cell * 11 % 256));
    setCrtc(m, hw::CRTC_CURSOR_START, 0x0B);
    setCrtc(m, hw::CRTC_CURSOR_END, 0x0F);
    placeCursor(m, 9 * 80 + 7);
    m.setPicturesWanted(true);
    m.runToFrameEnd();
  };
  constexpr unsigned FIRST_LINE_AFTER = 100;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    pc::Machine midFrame, without, before;
    bootAndFill(midFrame);
    bootAndFill(without);
    bootAndFill(before);
    change.make(before);
    pollTo(midFrame, FIRST_LINE_AFTER * LINE - 150);
    change.make(midFrame);
    for (pc::Machine* m : {&midFrame, &without, &before}) m->runToFrameEnd();
    ASSERT_EQ(midFrame.lastFrame().number, before.lastFrame().number);
    const pc::Picture& shown = *midFrame.lastFrame().picture;
    auto lines = [](const pc::Picture& picture, unsigned first, unsigned end) { return rowsOf(picture, first, end); };
    const pc::Picture& unchanged = *without.lastFrame().picture;
    const pc::Picture& changed = *before.lastFrame().picture;
    ASSERT_FALSE(lines(unchanged, FIRST_LINE_AFTER, 400) == lines(changed, FIRST_LINE_AFTER, 400)) << "a change to see";
    EXPECT_TRUE(lines(shown, 0, FIRST_LINE_AFTER) == lines(unchanged, 0, FIRST_LINE_AFTER));
    EXPECT_TRUE(lines(shown, FIRST_LINE_AFTER, 400) == lines(changed, FIRST_LINE_AFTER, 400));
    midFrame.runToFrameEnd();
    before.runToFrameEnd();
    EXPECT_TRUE(midFrame.lastFrame().picture->showsTheSame(*before.lastFrame().picture)) << "the frame after";
  }
}

TEST_F(Render, ClearingThePaletteSourceBitShowsTheBorderColour) {
  put(0, 0, 0xDB, 0x0F);
  status(machine);
  machine.out(hw::VGA_ATTRIBUTE_INDEX_DATA, hw::ATTRIBUTE_OVERSCAN);  // bit 5 clear
  machine.out(hw::VGA_ATTRIBUTE_INDEX_DATA, 0x01);
  const pc::Picture& p = settledPicture();
  EXPECT_EQ(pixel(p, 0, 0), COLOUR[1]);
  EXPECT_EQ(pixel(p, 719, 399), COLOUR[1]);
}

// Whoever shows the picture learns which lines to redo from their counts: a
// cell written moves those of its 16 lines and no others, frames that change
// nothing move none (the blink turning included, with nothing blinking), and
// a scrolled picture moves them all.
TEST_F(Render, TheLinesThatChangedAreTold) {
  settledPicture();
  auto counts = [&] { return machine.lastFrame().picture->lineChanges; };
  std::vector<uint64_t> before = counts();
  for (unsigned frame = 0; frame < 2 * hw::ATTRIBUTE_BLINK_FRAMES; ++frame) machine.runToFrameEnd();
  EXPECT_EQ(counts(), before);

  put(3, 10, 'Q', 0x1E);
  settledPicture();
  std::vector<uint64_t> after = counts();
  for (unsigned line = 0; line < pc::Picture::HEIGHT; ++line)
    EXPECT_EQ(after[line] != before[line], line >= 48 && line < 64) << "line " << line;

  setCrtc(machine, hw::CRTC_PRESET_ROW_SCAN, 1);
  settledPicture();
  std::vector<uint64_t> scrolled = counts();
  for (unsigned line = 0; line < 64; ++line) EXPECT_NE(scrolled[line], after[line]) << "line " << line;
}

}  // namespace
