// The stand-in video BIOS (INT 10h): the mode set, the cursor, scrolling,
// teletype output and the display combination code.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/hardware.h"
#include "machine/machine.h"
#include "tests/machine/machine_probe.h"
#include "tests/machine/services.h"

namespace {

using namespace probe;
using services::B800;
using services::Services;

TEST_F(Services, TheModeSetLoadsTheMode3State) {
  setStartAddress(*machine, 400);
  setCrtc(*machine, hw::CRTC_PRESET_ROW_SCAN, 7);
  setCrtc(*machine, hw::CRTC_OFFSET, 0x50);
  setPanning(*machine, 2);
  mapTextWindow(*machine);
  setDac(*machine, 100, {1, 2, 3});
  machine->write(hw::SEGMENT_TEXT_WINDOW, 10, 'x');
  video(0x0003);

  const uint8_t crtc[] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                          0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
  for (uint8_t i = 0; i < hw::CRTC_REGISTER_COUNT; ++i) EXPECT_EQ(machine->crtcRegister(i), crtc[i]) << int(i);
  EXPECT_EQ(machine->graphicsRegister(hw::GRAPHICS_MISCELLANEOUS), 0x0E);
  const uint8_t attribute[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                               0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
  for (uint8_t i = 0; i < hw::ATTRIBUTE_REGISTER_COUNT; ++i)
    EXPECT_EQ(machine->attributeRegister(i), attribute[i]) << int(i);

  EXPECT_EQ(machine->dacEntry(0x00), (pc::Rgb6{0, 0, 0}));
  EXPECT_EQ(machine->dacEntry(0x01), (pc::Rgb6{0, 0, 42}));
  EXPECT_EQ(machine->dacEntry(0x14), (pc::Rgb6{42, 21, 0}));
  EXPECT_EQ(machine->dacEntry(0x38), (pc::Rgb6{21, 21, 21}));
  EXPECT_EQ(machine->dacEntry(0x3E), (pc::Rgb6{63, 63, 21}));
  EXPECT_EQ(machine->dacEntry(0x3F), (pc::Rgb6{63, 63, 63}));
  for (unsigned i = 64; i < 256; ++i) EXPECT_EQ(machine->dacEntry(uint8_t(i)), pc::Rgb6{}) << i;

  for (uint32_t i = 0; i < hw::TEXT_MEMORY_BYTES; i += 2) {
    ASSERT_EQ(machine->displayMemory()[i], ' ') << i;
    ASSERT_EQ(machine->displayMemory()[i + 1], 0x07) << i;
  }
  EXPECT_EQ(machine->biosDataByte(hw::BDA_VIDEO_MODE), 3);
  EXPECT_EQ(bdaWord(hw::BDA_SCREEN_COLUMNS), 80);
  EXPECT_EQ(bdaWord(hw::BDA_PAGE_SIZE), 0x1000);
  EXPECT_EQ(bdaWord(hw::BDA_PAGE_OFFSET), 0);
  EXPECT_EQ(bdaWord(hw::BDA_CURSOR_POSITIONS), 0);
  EXPECT_EQ(bdaWord(hw::BDA_CURSOR_SHAPE), 0x0607);
  EXPECT_EQ(bdaWord(hw::BDA_CRTC_BASE), 0x03D4);
  EXPECT_EQ(machine->biosDataByte(hw::BDA_SCREEN_ROWS_MINUS_1), 24);
  EXPECT_EQ(machine->biosDataByte(hw::BDA_CHARACTER_HEIGHT), 16);

  machine->runToFrameEnd();
  machine->runToFrameEnd();
  const pc::FrameRecord& record = machine->lastFrame();
  EXPECT_EQ(record.startAddress, 0);
  EXPECT_EQ(record.presetRowScan, 0);
  EXPECT_EQ(record.panning, 8);
  EXPECT_EQ(record.mapSegment, 0xB800);
}

TEST_F(Services, TheModeSetWithBitSevenKeepsTheText) {
  machine->write(B800, 0, 'k');
  video(0x0083);
  EXPECT_EQ(machine->displayMemory()[0], 'k');
  EXPECT_EQ(machine->biosDataByte(hw::BDA_VIDEO_CONTROL) & 0x80, 0x80);
  video(0x0003);
  EXPECT_EQ(machine->displayMemory()[0], ' ');
  EXPECT_EQ(machine->biosDataByte(hw::BDA_VIDEO_CONTROL) & 0x80, 0);
}

// The mode set's port writes cost what any port access costs, and its clear
// of text memory a bus write a word: a little over a frame in all.
TEST_F(Services, TheModeSetTakesItsTimeOnTheClock) {
  uint64_t start = machine->clock();
  video(0x0083);  // text memory kept
  uint64_t registersOnly = machine->clock() - start;
  start = machine->clock();
  video(0x0003);
  uint64_t withClear = machine->clock() - start;
  EXPECT_EQ(registersOnly % hw::DOTS_PER_PORT_ACCESS, 0u) << "port accesses only";
  EXPECT_GE(registersOnly, 3 * 256 * hw::DOTS_PER_PORT_ACCESS) << "the DAC's 768 components, at least";
  EXPECT_LT(registersOnly, hw::DOTS_PER_FRAME / 10);
  EXPECT_EQ(withClear - registersOnly, hw::TEXT_MEMORY_BYTES / 2 * hw::DOTS_PER_DISPLAY_MEMORY_WRITE);
  EXPECT_GT(withClear, hw::DOTS_PER_FRAME);
  EXPECT_LT(withClear, 2 * hw::DOTS_PER_FRAME);
}

// Nothing of the registers and colours half set shows: the screen is black
// from the mode set's first write to its last, and the picture is back from
// the next line on.
TEST_F(Services, TheScreenIsOffWhileTheModeSetRuns) {
  machine->setPicturesWanted(true);
  fillScreen(*machine, 0xDB, 0x0F);  // white blocks
  machine->runToFrameEnd();
  uint64_t frameStart = machine->clock();
  video(0x0083);  // text memory kept, so the blocks show again after it
  unsigned back = unsigned((machine->clock() - frameStart) / hw::DOTS_PER_LINE) + 1;
  machine->runToFrameEnd();
  const pc::FrameRecord& record = machine->lastFrame();
  EXPECT_EQ(pixel(*record.picture, 4, 0), 0xFFFFFFu) << "line 0 had begun before the first write";
  for (unsigned line = 1; line < back; ++line) ASSERT_EQ(pixel(*record.picture, 4, line), 0u) << line;
  for (unsigned line = back; line < hw::DISPLAYED_LINES; ++line)
    ASSERT_EQ(pixel(*record.picture, 4, line), 0xFFFFFFu) << line;
  EXPECT_EQ(record.screen.cell(0, 0).foreground, 0u) << "the account's first row: its middle line was dark";
  EXPECT_EQ(record.screen.cell(24, 0).foreground, 0xFFFFFFu);

  video(0x0003);  // with its clear: longer than a frame
  machine->runToFrameEnd();
  const pc::Picture& dark = *machine->lastFrame().picture;
  std::vector<uint32_t> pixels = rowsOf(dark, 0, pc::Picture::HEIGHT);
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; }));
}

TEST_F(Services, CursorShapesAreScaledToTheSixteenLineCell) {
  struct Case {
    uint16_t cx;
    uint8_t start, end;
  };
  const Case cases[] = {
      {0x0607, 0x0D, 0x0E},  // the CGA underline
      {0x0007, 0x00, 0x0F},  // full block
      {0x0407, 0x08, 0x0F},  // lower half
      {0x0706, 0x06, 0x0F},  // end before start
      {0x0D0E, 0x0D, 0x0E},  // already a 16-line shape
      {0x0003, 0x00, 0x03},  // too small to be a CGA shape: as given
      {0x2000, 0x20, 0x00},  // no cursor
      {0x2607, 0x26, 0x07},
  };
  for (const Case& c : cases) {
    video(0x0100, 0, c.cx);
    EXPECT_EQ(machine->crtcRegister(hw::CRTC_CURSOR_START), c.start) << std::hex << c.cx;
    EXPECT_EQ(machine->crtcRegister(hw::CRTC_CURSOR_END), c.end) << std::hex << c.cx;
    EXPECT_EQ(bdaWord(hw::BDA_CURSOR_SHAPE), c.cx);
    EXPECT_EQ(video(0x0300).cx, c.cx);
  }
}

TEST_F(Services, CursorPositionGoesToTheDataAreaAndTheCrtc) {
  video(0x0200, 0, 0, 0x1834);  // row 24, column 52
  EXPECT_EQ(crtcCursor(), 24 * 80 + 52);
  EXPECT_EQ(bdaWord(hw::BDA_CURSOR_POSITIONS), 0x1834);
  EXPECT_EQ(video(0x0300).dx, 0x1834);
  video(0x0200, 0, 0, 0x1900);  // row 25: off the screen, a common way to hide it
  EXPECT_EQ(crtcCursor(), 25 * 80);
  video(0x0200, 0x0100, 0, 0x0505);  // another page: only the data area
  EXPECT_EQ(crtcCursor(), 25 * 80);
  EXPECT_EQ(bdaWord(hw::BDA_CURSOR_POSITIONS + 2), 0x0505);
}

TEST_F(Services, ReadCharacterAndAttributeAtTheCursor) {
  machine->write(B800, 2 * (3 * 80 + 7), 'R');
  machine->write(B800, 2 * (3 * 80 + 7) + 1, 0x4E);
  video(0x0200, 0, 0, 0x0307);
  EXPECT_EQ(video(0x0800).ax, 0x4E52);
}

TEST_F(Services, ScrollUpMovesTheWindowAndBlanksWithTheGivenAttribute) {
  video(0x0600, 0x0700, 0x0000, 0x184F);
  for (unsigned row = 0; row < 25; ++row) machine->write(B800, uint16_t(2 * (row * 80 + 2)), uint8_t('a' + row));
  video(0x0602, 0x1E00, 0x0101, 0x0A05);  // two lines, rows 1..10, columns 1..5
  EXPECT_EQ(screenRow(1), "  d");
  EXPECT_EQ(screenRow(8), "  k");
  EXPECT_EQ(screenRow(9), "");
  EXPECT_EQ(attributeAt(9, 1), 0x1E);
  EXPECT_EQ(attributeAt(9, 0), 0x07);
  EXPECT_EQ(attributeAt(9, 6), 0x07);
  EXPECT_EQ(screenRow(11), "  l");
  video(0x0600, 0x7000, 0x0000, 0x184F);  // AL = 0: clear it all
  for (unsigned row = 0; row < 25; ++row) EXPECT_EQ(screenRow(row), "") << row;
  EXPECT_EQ(attributeAt(24, 79), 0x70);
}

TEST_F(Services, TeletypeHandlesControlsWrapsAndScrollsKeepingTheLastLinesColour) {
  video(0x0200, 0, 0, 0x0A00);
  for (char c : std::string("ab\bc\rd\a")) video(uint16_t(0x0E00 | uint8_t(c)));
  EXPECT_EQ(screenRow(10), "dc");
  EXPECT_EQ(video(0x0300).dx, 0x0A01);

  for (unsigned column = 0; column < 80; ++column) machine->write(B800, uint16_t(2 * (24 * 80 + column) + 1), 0x1F);
  video(0x0200, 0, 0, 0x184E);  // row 24, column 78
  video(0x0E00 | 'y');
  video(0x0E00 | 'z');  // fills column 79 and wraps: the screen scrolls
  EXPECT_EQ(video(0x0300).dx, 0x1800);
  EXPECT_EQ(screenRow(23).substr(78), "yz");
  EXPECT_EQ(screenRow(9), "dc");
  EXPECT_EQ(screenRow(24), "");
  EXPECT_EQ(attributeAt(24, 0), 0x1F);
  EXPECT_EQ(attributeAt(24, 79), 0x1F);
  video(0x0E0A);
  EXPECT_EQ(screenRow(8), "dc");
}

TEST_F(Services, TheDisplayCombinationCodeComesFromTheProfile) {
  pc::Registers regs = video(0x1A00, 0xFFFF);
  EXPECT_EQ(regs.al(), 0x1A);
  EXPECT_EQ(regs.bx, 0x0008);
  boot({.displayCode = 0x0C});
  EXPECT_EQ(video(0x1A00).bx, 0x000C);
  boot({.displayCode = std::nullopt});
  regs = video(0x1A00, 0x1234);
  EXPECT_EQ(regs.ax, 0x1A00);
  EXPECT_EQ(regs.bx, 0x1234);
}

}  // namespace
