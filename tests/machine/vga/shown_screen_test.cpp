// The account of what a frame showed: each row's cells as the beam fetched
// them at its middle line, its colours there and averaged over its lines, the
// cursor as drawn, and when the picture can next change by itself.
#include <gtest/gtest.h>

#include <string>

#include "machine/hardware.h"
#include "machine/machine.h"
#include "tests/machine/machine_probe.h"

namespace {

using namespace probe;

constexpr unsigned ROW_LINES = 16, MIDDLE = 8;
constexpr pc::Rgb6 RED{63, 0, 0}, GREEN{0, 63, 0};
constexpr uint32_t BLUE_PIXEL = 0x0000AA, GREY_PIXEL = 0xAAAAAA, WHITE_PIXEL = 0xFFFFFF;
constexpr uint8_t CURSOR_OFF = hw::CURSOR_START_DISABLE | 0x0D;

class ShownScreen : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    machine.boot("");
    machine.setPicturesWanted(GetParam());
    fillScreen(machine, ' ', 0x07);
    finishFrame();  // from here on frames start clean
  }

  // Polls to dot `dot` of displayed line `line` of the frame on display.
  void pollToLine(unsigned line, unsigned dot = 0) { pollTo(machine, line * LINE + dot); }

  const pc::ShownScreen& finishFrame() {
    machine.runToFrameEnd();
    return machine.lastFrame().screen;
  }

  void put(unsigned row, unsigned column, uint8_t character, uint8_t attribute = 0x07) {
    putCell(machine, hw::SEGMENT_TEXT_MEMORY, row * hw::SCREEN_COLUMNS + column, character, attribute);
  }

  static std::string text(const pc::ShownRow& row, unsigned length) {
    std::string s;
    for (unsigned column = 0; column < length; ++column) s += char(row.cells[2 * column]);
    return s;
  }

  // Runs on to a frame in the given cursor blink phase.
  void runToBlinkPhase(bool lit) {
    while (((machine.frameNumber() / hw::CURSOR_BLINK_FRAMES) & 1) == lit) machine.runToFrameEnd();
  }

  pc::Machine machine;
};

// Pictures are drawn by some hosts and not by others: the account is the same.
INSTANTIATE_TEST_SUITE_P(PicturesWantedOrNot, ShownScreen, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Pictures" : "NoPictures"; });

TEST_P(ShownScreen, ARowShowsTheCellsItsMiddleLineFetched) {
  put(2, 0, 'a');
  put(3, 0, 'a');
  pollToLine(3 * ROW_LINES + MIDDLE - 1, 700);
  put(3, 0, 'b');  // before row 3's middle line begins
  pollToLine(3 * ROW_LINES + MIDDLE, 0);
  put(3, 0, 'c');  // as it begins: too late for it
  put(2, 0, 'c');  // row 2's middle line is long past
  const pc::ShownScreen& first = finishFrame();
  EXPECT_EQ(text(first.rows[2], 1), "a");
  EXPECT_EQ(text(first.rows[3], 1), "b");
  const pc::ShownScreen& next = finishFrame();
  EXPECT_EQ(text(next.rows[2], 1), "c");
  EXPECT_EQ(text(next.rows[3], 1), "c");
}

TEST_P(ShownScreen, RowsFollowTheStartAddressAndThePresetRowScan) {
  struct Case {
    uint16_t start;
    uint8_t rowScan;
    char top;
  };
  for (unsigned row = 0; row < 40; ++row) put(row, 0, char('A' + row));
  for (Case c : {Case{0, 0, 'A'}, Case{80, 0, 'B'}, Case{800, MIDDLE - 1, 'K'}, Case{800, MIDDLE, 'L'},
                 Case{720, 15, 'K'}}) {
    setStartAddress(machine, c.start);
    setCrtc(machine, hw::CRTC_PRESET_ROW_SCAN, c.rowScan);
    finishFrame();  // the start address is latched at this retrace
    const pc::ShownScreen& screen = finishFrame();
    EXPECT_EQ(text(screen.rows[0], 1), std::string(1, c.top)) << c.start << " " << unsigned(c.rowScan);
    EXPECT_EQ(text(screen.rows[24], 1), std::string(1, char(c.top + 24)));
  }
}

TEST_P(ShownScreen, ColoursAreThoseOfTheMiddleLineAndAveragedOverTheRow) {
  for (unsigned row = 0; row < 6; ++row) put(row, 0, 'x', 0x14);  // red on blue
  pollToLine(2 * ROW_LINES + 3, 800);
  setDac(machine, 1, GREEN);  // from line 36 on: row 2's last 12 lines
  pollToLine(4 * ROW_LINES + 11, 800);
  setDac(machine, 1, RED);  // from line 76 on: row 4's last 4 lines
  pollToLine(5 * ROW_LINES + 7, 800);
  setDac(machine, 4, GREEN);  // from line 88 on, row 5's middle line
  const pc::ShownScreen& screen = finishFrame();
  const uint32_t green = rgb(GREEN), red = rgb(RED);
  auto mix = [](uint32_t a, unsigned linesOfA, uint32_t b) {
    uint32_t out = 0;
    for (unsigned shift : {16u, 8u, 0u})
      out |= (((a >> shift & 0xFF) * linesOfA + (b >> shift & 0xFF) * (ROW_LINES - linesOfA) + ROW_LINES / 2) /
              ROW_LINES)
             << shift;
    return out;
  };
  struct Expected {
    uint32_t background, blended;
  } rows[] = {{BLUE_PIXEL, BLUE_PIXEL},
              {BLUE_PIXEL, BLUE_PIXEL},
              {green, mix(BLUE_PIXEL, 4, green)},
              {green, green},
              {green, mix(green, 12, red)},
              {red, red}};
  for (unsigned row = 0; row < 6; ++row) {
    pc::ShownCell cell = screen.cell(row, 0);
    EXPECT_EQ(cell.character, 'x');
    EXPECT_EQ(cell.attribute, 0x14);
    EXPECT_EQ(cell.background, rows[row].background) << row;
    EXPECT_EQ(cell.blendedBackground, rows[row].blended) << row;
  }
  EXPECT_EQ(screen.cell(4, 0).foreground, 0xAA0000u);
  EXPECT_EQ(screen.cell(5, 0).foreground, green) << "entry 4 changed on row 5's middle line";
  EXPECT_EQ(screen.cell(5, 0).blendedForeground, mix(0xAA0000, MIDDLE, green));
}

TEST_P(ShownScreen, WhileThePaletteIsCutOffEveryColourIsTheBorders) {
  put(0, 0, 'x', 0x1F);
  status(machine);
  machine.out(hw::VGA_ATTRIBUTE_INDEX_DATA, hw::ATTRIBUTE_OVERSCAN);  // the palette address source bit clear
  machine.out(hw::VGA_ATTRIBUTE_INDEX_DATA, 0x02);                   // green
  finishFrame();
  pc::ShownCell cell = finishFrame().cell(0, 0);
  EXPECT_EQ(cell.foreground, 0x00AA00u);
  EXPECT_EQ(cell.background, 0x00AA00u);
}

TEST_P(ShownScreen, BlinkingCharactersLoseTheirForegroundInTheOffPhase) {
  put(0, 0, 'x', 0x9E);  // blinking yellow on blue
  while (!((machine.frameNumber() / hw::ATTRIBUTE_BLINK_FRAMES) & 1)) machine.runToFrameEnd();
  const pc::ShownScreen& off = finishFrame();
  EXPECT_FALSE(off.attributeBlinkOn);
  EXPECT_EQ(off.cell(0, 0).foreground, BLUE_PIXEL);
  while ((machine.frameNumber() / hw::ATTRIBUTE_BLINK_FRAMES) & 1) machine.runToFrameEnd();
  const pc::ShownScreen& on = finishFrame();
  EXPECT_TRUE(on.attributeBlinkOn);
  EXPECT_EQ(on.cell(0, 0).foreground, 0xFFFF55u);
  EXPECT_EQ(on.cell(0, 0).background, BLUE_PIXEL) << "bit 7 is no part of the background while blinking is on";
}

TEST_P(ShownScreen, TheCursorIsAsItsRowsMiddleLineFoundIt) {
  const uint16_t location = 10 * hw::SCREEN_COLUMNS + 4;
  setCrtc(machine, hw::CRTC_CURSOR_LOCATION_HIGH, uint8_t(location >> 8));
  setCrtc(machine, hw::CRTC_CURSOR_LOCATION_LOW, uint8_t(location));
  runToBlinkPhase(true);
  pollToLine(10 * ROW_LINES + MIDDLE + 1);
  setCrtc(machine, hw::CRTC_CURSOR_START, CURSOR_OFF);  // after its row was drawn
  finishFrame();
  const pc::FrameRecord& drawn = machine.lastFrame();
  const pc::ShownCursor& cursor = drawn.screen.cursor;
  EXPECT_TRUE(cursor.onScreen);
  EXPECT_EQ(cursor.row, 10);
  EXPECT_EQ(cursor.column, 4);
  EXPECT_EQ(cursor.location, location);
  EXPECT_EQ(cursor.startRegister, 0x0D);
  EXPECT_EQ(cursor.endRegister, 0x0E);
  EXPECT_TRUE(cursor.shaped);
  EXPECT_TRUE(cursor.lit);
  EXPECT_EQ(drawn.cursor.memoryRow, 10);
  EXPECT_EQ(drawn.cursor.startRegister, 0x0D) << "the record's cursor is the account's";

  const pc::ShownCursor& hidden = finishFrame().cursor;
  EXPECT_EQ(hidden.startRegister, CURSOR_OFF);
  EXPECT_FALSE(hidden.shaped);
  EXPECT_FALSE(hidden.lit);
}

TEST_P(ShownScreen, TheCursorIsLitInOneBlinkPhaseAndFollowsTheStartAddress) {
  const uint16_t location = 3 * hw::SCREEN_COLUMNS + 7;
  setCrtc(machine, hw::CRTC_CURSOR_LOCATION_HIGH, uint8_t(location >> 8));
  setCrtc(machine, hw::CRTC_CURSOR_LOCATION_LOW, uint8_t(location));
  runToBlinkPhase(false);
  const pc::ShownScreen& dark = finishFrame();
  EXPECT_TRUE(dark.cursor.shaped);
  EXPECT_FALSE(dark.cursorBlinkOn);
  EXPECT_FALSE(dark.cursor.lit);
  runToBlinkPhase(true);
  EXPECT_TRUE(finishFrame().cursor.lit);

  setStartAddress(machine, hw::SCREEN_COLUMNS);
  finishFrame();
  const pc::ShownCursor& moved = finishFrame().cursor;
  EXPECT_EQ(moved.row, 2);
  EXPECT_EQ(moved.column, 7);
  setStartAddress(machine, 4 * hw::SCREEN_COLUMNS);
  finishFrame();
  const pc::ShownCursor& above = finishFrame().cursor;
  EXPECT_FALSE(above.onScreen) << "scrolled off the top";
  EXPECT_FALSE(above.lit);
}

// When the picture can change again with no more writes: the blink turns
// that show, the next frame after a change, or never.
TEST_P(ShownScreen, TheNextChangeIsTheNextBlinkThatShowsOrTheFrameAfterAChange) {
  struct Case {
    const char* what;
    uint8_t cursorStart;
    unsigned blinkingRow;  // a row with a blinking character, or 0: none
    bool blinkEnabled;
    bool expectTurn;  // the next turn of the blink; else never
  } cases[] = {
      {"cursor shown", 0x0D, 0, true, true},
      {"nothing blinks", CURSOR_OFF, 0, true, false},
      {"a blinking character shown", CURSOR_OFF, 12, true, true},
      {"a blinking character below the screen", CURSOR_OFF, 30, true, false},
      {"blinking switched off", CURSOR_OFF, 12, false, false},
  };
  for (const Case& c : cases) {
    fillScreen(machine, ' ', 0x07);
    for (unsigned row = 25; row < 31; ++row)
      for (unsigned column = 0; column < 80; ++column) put(row, column, ' ');
    if (c.blinkingRow) put(c.blinkingRow, 5, 'x', 0x87);
    setCrtc(machine, hw::CRTC_CURSOR_START, c.cursorStart);
    setAttribute(machine, hw::ATTRIBUTE_MODE_CONTROL, c.blinkEnabled ? 0x0C : 0x04);
    const pc::ShownScreen& changed = finishFrame();
    EXPECT_EQ(changed.nextChange, machine.frameNumber()) << c.what << ": changed in that frame";
    const pc::ShownScreen& still = finishFrame();
    uint64_t frame = machine.frameNumber() - 1;
    uint64_t turn = (frame / 16 + 1) * 16;
    EXPECT_EQ(still.nextChange, c.expectTurn ? turn : pc::ShownScreen::NEVER_CHANGES) << c.what;
  }
}

TEST_P(ShownScreen, AStartAddressWaitingForItsLatchIsAChangeToCome) {
  setCrtc(machine, hw::CRTC_CURSOR_START, CURSOR_OFF);
  finishFrame();
  EXPECT_EQ(finishFrame().nextChange, pc::ShownScreen::NEVER_CHANGES);
  pollTo(machine, (hw::RETRACE_FIRST_LINE + 2) * LINE);
  setStartAddress(machine, 80);  // after this frame's latch: shown in the frame after next
  for (const char* frame : {"written", "taken at its retrace"}) {
    uint64_t next = finishFrame().nextChange;
    EXPECT_EQ(next, machine.frameNumber()) << frame;
  }
  finishFrame();
  const pc::FrameRecord& moved = machine.lastFrame();
  EXPECT_EQ(moved.startAddress, 80);
  EXPECT_EQ(moved.screen.nextChange, pc::ShownScreen::NEVER_CHANGES) << "the frames after it show the same";
}

TEST(ShownScreenWithPictures, TheColoursAreThePicturesOwn) {
  pc::Machine machine;
  machine.boot("");
  machine.setPicturesWanted(true);
  putCell(machine, hw::SEGMENT_TEXT_MEMORY, 0, 0xDB, 0x1F);  // a full block
  putCell(machine, hw::SEGMENT_TEXT_MEMORY, 1, ' ', 0x1F);
  putCell(machine, hw::SEGMENT_TEXT_MEMORY, hw::SCREEN_COLUMNS, ' ', 0x70);
  machine.runToFrameEnd();
  const pc::FrameRecord& record = machine.lastFrame();
  const pc::Picture& picture = *record.picture;
  EXPECT_EQ(record.screen.cell(0, 0).foreground, WHITE_PIXEL);
  EXPECT_EQ(record.screen.cell(0, 0).foreground, pixel(picture, 0, MIDDLE));
  EXPECT_EQ(record.screen.cell(0, 1).background, pixel(picture, 9, MIDDLE));
  EXPECT_EQ(record.screen.cell(1, 0).background, GREY_PIXEL);
  EXPECT_EQ(record.screen.cell(1, 0).background, pixel(picture, 0, ROW_LINES + MIDDLE));
}

}  // namespace
