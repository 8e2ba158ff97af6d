// The glide of the selection, the field clearing and the description strip on
// a headless machine set up by hand: the band per frame, what text memory held
// at every frame's end, and the interrupt flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "content/screens.h"
#include "display/access.h"
#include "display/binding.h"
#include "machine/hardware.h"
#include "machine/keyboard/keys.h"
#include "menu/menu.h"
#include "tests/display/raster_probe.h"
#include "tests/menu/menu_view.h"
#include "tests/support/program_run.h"

namespace {

using namespace menu_view;
using raster_probe::barLines;
using raster_probe::lineRange;
using test_support::ProgramRun;
using test_support::RunOptions;
using test_support::runProcedure;

// Calls one menu procedure at a time on a menu drawn by drawMenu() and compares frames and text
// memory with values worked out from the entry number. glide() draws, copies memory, notes the
// current frame and only then starts the move, while its callback stores one Seen per frame. Glide
// frame j is therefore at startFrame + j in both the frame records and the snapshots. Entries are
// numbered as in menuRow, 8 to 13, but rows in memory count from 0, so entry 8 lies on row 7.
constexpr uint8_t ATTR_SHADE = 0x40;  // a field cell drawn without its text colour
constexpr uint8_t ATTR_BOX = 0x70;

void poke(int row, int column, int plane, uint8_t value) {
  pokeByte(TEXT_WINDOW_SEGMENT, uint16_t(cellByte(row, column) + plane), value);
}

// A menu as the loader leaves it: the six fields in 45h, their end cells in
// 40h, box cells in 70h beside them, then `entry` highlighted and described.
void drawMenu(int entry) {
  setTextMode();
  mapTextWindow();
  // Rows 7 to 12, for entries 8 to 13. One more column on each side takes in the box cells, so a
  // write that runs over a field's end shows.
  for (int row = MENU_FIRST_ROW - 1; row < MENU_LAST_ROW; ++row) {
    for (int column = FIELD_FIRST_COLUMN - 1; column <= FIELD_LAST_COLUMN + 1; ++column) {
      bool edge = column == FIELD_FIRST_COLUMN || column == FIELD_LAST_COLUMN;
      bool outside = column < FIELD_FIRST_COLUMN || column > FIELD_LAST_COLUMN;
      poke(row, column, 0, uint8_t('A' + row));
      poke(row, column, 1, outside ? ATTR_BOX : edge ? ATTR_SHADE : ATTR_ENTRY);
    }
  }
  // Neither call below takes an entry; both work from menuRow, so it is set first.
  menuRow = int8_t(entry);
  highlightEntry();
  showDescription();
  raster_probe::showMenuColours();
}

struct Seen {
  bool interruptsEnabled;
  std::string strip;
  std::vector<uint8_t> from, to;
};

// seen and run.frames share the frame number as index, because the callback adds a Seen at every
// frame, those of the drawing included. memoryBefore is the first 64 KB of display memory just
// before the glide starts.
struct Glide {
  ProgramRun run;
  std::vector<Seen> seen;  // at the end of each frame, by frame number
  uint64_t startFrame = 0;
  uint64_t returnClock = 0;
  std::vector<uint8_t> memoryBefore;
};

Glide glide(int from, int8_t direction) {
  Glide g;
  RunOptions options;
  // The callback refers to the local g, so it may be called only while runProcedure() is running.
  options.onFrame = [&g, from, direction](const pc::FrameRecord&, pc::Machine& machine) {
    const uint8_t* memory = machine.displayMemory();
    g.seen.push_back({machine.interruptsEnabled(), strip(memory), attributes(memory, from),
                      attributes(memory, from + direction)});
  };
  g.run = runProcedure(options, [&] {
    drawMenu(from);
    g.memoryBefore.assign(attachedMachine()->displayMemory(), attachedMachine()->displayMemory() + 0x10000);
    g.startFrame = attachedMachine()->frameNumber();
    glideSelection(direction);
    g.returnClock = attachedMachine()->clock();
  });
  return g;
}

struct GlideCase {
  int from;
  int8_t direction;
};

// Five moves down, from entries 8 to 12, and five up, from 13 to 9; each loop leaves out the entry
// with no neighbour on that side.
std::vector<GlideCase> everyGlide() {
  std::vector<GlideCase> cases;
  for (int entry = MENU_FIRST_ROW; entry < MENU_LAST_ROW; ++entry) cases.push_back({entry, +1});
  for (int entry = MENU_LAST_ROW; entry > MENU_FIRST_ROW; --entry) cases.push_back({entry, -1});
  return cases;
}

std::string describe(const GlideCase& c) {
  return std::string(c.direction > 0 ? "down" : "up") + " from entry " + std::to_string(c.from);
}

TEST(GlideSelection, MovesTheBandOneScanLineAFrameBetweenTheTwoEntries) {
  for (const GlideCase& c : everyGlide()) {
    Glide g = glide(c.from, c.direction);
    const uint32_t entryLine = 16 * uint32_t(c.from - 1);
    ASSERT_GT(g.run.frames.size(), g.startFrame + 16) << describe(c);
    for (uint32_t j = 1; j <= GLIDE_FRAMES; ++j) {
      uint32_t n = entryLine + c.direction * int(j);
      EXPECT_EQ(barLines(g.run.frames[g.startFrame + j]), lineRange(n + 1, n + 16))
          << describe(c) << ", frame " << j;
    }
    const pc::FrameRecord& last = g.run.frames[g.startFrame + 16];
    EXPECT_TRUE(barLines(last).empty()) << describe(c);
    EXPECT_TRUE(last.writes.empty()) << describe(c);
    EXPECT_EQ(menuRow, c.from + c.direction) << describe(c);
  }
}

// Going down the last band lies on the new entry's row; going up the first one
// lies on the old entry's row.
TEST(GlideSelection, BandCoversAWholeRowAtTheStartOfAGlideUpAndTheEndOfAGlideDown) {
  Glide down = glide(10, +1);
  EXPECT_EQ(barLines(down.run.frames[down.startFrame + 15]), lineRange(160, 175));
  Glide up = glide(10, -1);
  EXPECT_EQ(barLines(up.run.frames[up.startFrame + 1]), lineRange(144, 159));
}

TEST(GlideSelection, SlidesTheStripFiveCharactersAFrameAndEndsOnTheNewDescription) {
  for (const GlideCase& c : everyGlide()) {
    Glide g = glide(c.from, c.direction);
    // The descriptions lie 80 characters apart in one text, entry 9's at 80. Going down from
    // there, frame 1 shows the text from 85 and frame 14 from 150; going up, from 75 and 10.
    const int offset = restingOffset(c.from);
    // The strip of frame j is written in frame j, once the band has passed;
    // frame 15's stands until the retrace after it, where the new one goes in.
    for (int j = 1; j < GLIDE_FRAMES; ++j)
      EXPECT_EQ(g.seen[g.startFrame + j].strip, descriptionsFrom(offset + STRIP_STEP * c.direction * j))
          << describe(c) << ", frame " << j;
    for (uint64_t frame = g.startFrame + GLIDE_FRAMES; frame < g.seen.size(); ++frame)
      EXPECT_EQ(g.seen[frame].strip, descriptionsFrom(restingOffset(c.from + c.direction))) << describe(c);
  }
}

TEST(GlideSelection, StripEndsAtTheLastAndFirstDescriptions) {
  // Entry 12 rests at 320 and the last entry at 400. Frame 14 is still ten characters short of
  // that, at 390.
  Glide down = glide(12, +1);
  EXPECT_EQ(down.seen.back().strip, descriptionsFrom(400));
  EXPECT_EQ(down.seen[down.startFrame + 14].strip, descriptionsFrom(320 + 70));
  Glide up = glide(9, -1);
  EXPECT_EQ(up.seen.back().strip, descriptionsFrom(0));
  EXPECT_EQ(up.seen[up.startFrame + 14].strip, descriptionsFrom(80 - 70));
}

TEST(GlideSelection, ClearsTheOldFieldAtOnceAndHighlightsTheNewOneAtTheEnd) {
  for (const GlideCase& c : everyGlide()) {
    Glide g = glide(c.from, c.direction);
    for (int j = 1; j < GLIDE_FRAMES; ++j) {
      const Seen& seen = g.seen[g.startFrame + j];
      // This covers the end cells as well, which drawMenu() had given ATTR_SHADE. The new field
      // keeps its old attributes, end cells included, for as long as the band is moving.
      EXPECT_EQ(seen.from, field(ATTR_ENTRY)) << describe(c) << ", frame " << j;
      EXPECT_EQ(seen.to, attributes(g.memoryBefore.data(), c.from + c.direction)) << describe(c) << ", frame " << j;
    }
    const uint8_t* memory = g.run.machine->displayMemory();
    EXPECT_EQ(attributes(memory, c.from), field(ATTR_ENTRY)) << describe(c);
    EXPECT_EQ(attributes(memory, c.from + c.direction), field(ATTR_SELECTED)) << describe(c);

    // Nothing else in text memory has changed but the two fields and the strip.
    for (uint32_t byte = 0; byte < 0x10000; ++byte) {
      // Odd bytes are attributes and even ones characters, so the two fields may differ from the
      // copy only in attributes and the description row only in characters.
      int row = int(byte / ROW_BYTES), column = int(byte % ROW_BYTES / 2);
      bool inField = (row == c.from - 1 || row == c.from + c.direction - 1) && byte % 2 == 1 &&
                     column >= FIELD_FIRST_COLUMN && column <= FIELD_LAST_COLUMN;
      bool inStrip = row == DESCRIPTION_ROW && byte % 2 == 0;
      if (!inField && !inStrip) {
        ASSERT_EQ(memory[byte], g.memoryBefore[byte]) << describe(c) << ", byte " << byte;
      }
    }
  }
}

// The new highlight and description go in as the retrace after the 15th band
// begins, and the glide returns there with interrupts enabled again.
TEST(GlideSelection, EndsAtTheRetraceAfterTheLastBandWithInterruptsEnabled) {
  for (const GlideCase& c : {GlideCase{8, +1}, GlideCase{13, -1}}) {
    Glide g = glide(c.from, c.direction);
    // Frame 15 is left out: the glide returns during that frame, so its end already finds
    // interrupts enabled.
    for (int j = 0; j < GLIDE_FRAMES; ++j)
      EXPECT_FALSE(g.seen[g.startFrame + j].interruptsEnabled) << describe(c) << ", frame " << j;
    EXPECT_TRUE(g.run.machine->interruptsEnabled()) << describe(c);
    // The clock counts dots: whole frames divide out as the frame number, and the remainder
    // divided by a line's dots is the scan line.
    EXPECT_EQ(g.returnClock / hw::DOTS_PER_FRAME, g.startFrame + GLIDE_FRAMES) << describe(c);
    EXPECT_EQ(g.returnClock % hw::DOTS_PER_FRAME / hw::DOTS_PER_LINE, hw::RETRACE_FIRST_LINE) << describe(c);
  }
}

TEST(GlideSelection, RefusesAMoveWithoutAnEntryToMoveTo) {
  struct Case {
    int8_t row;
    int8_t direction;
  };
  // The first two step off the ends of the menu. Row 10 with 2 would land on entry 12 and row 14
  // with -1 on entry 13, yet both are refused: the step must be exactly one and the starting row
  // must be an entry itself.
  for (const Case& c : {Case{8, -1}, Case{13, +1}, Case{10, 0}, Case{10, 2}, Case{10, -3}, Case{0, 1}, Case{14, -1}}) {
    uint64_t clockBefore = 0, clockAfter = 0;
    std::vector<uint8_t> before;
    ProgramRun run = runProcedure({}, [&] {
      // The menu is drawn for a valid entry before menuRow is overwritten, so the case's row
      // affects the glide call and not the drawing.
      drawMenu(MENU_FIRST_ROW);
      menuRow = c.row;
      before.assign(attachedMachine()->displayMemory(), attachedMachine()->displayMemory() + 0x10000);
      clockBefore = attachedMachine()->clock();
      glideSelection(c.direction);
      clockAfter = attachedMachine()->clock();
    });
    EXPECT_EQ(clockAfter, clockBefore) << "row " << int(c.row) << ", direction " << int(c.direction);
    EXPECT_EQ(menuRow, c.row);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), run.machine->displayMemory()));
  }
}

TEST(ReadMenuKey, GivesPlainKeysAsTheirCharacterAndExtendedKeysAsTheirScanCode) {
  struct Case {
    pc::Key key;
    int8_t code;
  };
  // An extended key can share its code with a capital letter: Up gives 48h, also H, and KpDown
  // 50h, also P. Lower-case h is 68h and stays distinct.
  const Case cases[] = {{pc::Key::Up, 0x48},    {pc::Key::A, 'a'},     {pc::Key::F1, 0x3B},
                        {pc::Key::Enter, 0x0D}, {pc::Key::Esc, 0x1B},  {pc::Key::KpDown, 0x50},
                        {pc::Key::H, 'h'},      {pc::Key::PgDn, 0x51}};
  RunOptions options;
  for (size_t k = 0; k < std::size(cases); ++k) options.keys = options.keys + test_support::tap(cases[k].key, 4 * k);
  std::vector<int8_t> codes;
  runProcedure(options, [&] {
    for (size_t k = 0; k < std::size(cases); ++k) codes.push_back(readMenuKey());
  });
  ASSERT_EQ(codes.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(codes[k], cases[k].code) << "key " << pc::keyName(cases[k].key);
}

TEST(ClearHighlight, WritesTheEntryAttributeIntoAll33CellsOfTheField) {
  ProgramRun run = runProcedure({}, [] {
    drawMenu(11);
    // Entry 11 is on row 10. This cell inside the field holds neither the highlight nor the entry
    // attribute, and clearing must overwrite it all the same.
    poke(10, FIELD_FIRST_COLUMN + 4, 1, ATTR_SHADE);
    clearHighlight();
  });
  const uint8_t* memory = run.machine->displayMemory();
  EXPECT_EQ(attributes(memory, 11), field(ATTR_ENTRY));
  EXPECT_EQ(attributes(memory, 11, FIELD_FIRST_COLUMN - 1, FIELD_FIRST_COLUMN - 1), std::vector<uint8_t>{ATTR_BOX});
  EXPECT_EQ(attributes(memory, 11, FIELD_LAST_COLUMN + 1, FIELD_LAST_COLUMN + 1), std::vector<uint8_t>{ATTR_BOX});
  for (int column = FIELD_FIRST_COLUMN; column <= FIELD_LAST_COLUMN; ++column)
    EXPECT_EQ(memory[cellByte(10, column)], 'A' + 10);
  EXPECT_EQ(attributes(memory, 12)[1], ATTR_ENTRY);
}

TEST(ShowDescriptionStrip, WritesEightyCharactersFromTheOffsetAndNoAttributes) {
  // An offset need not be a multiple of 5 or 80. The largest is 400, whose 80 characters end
  // exactly at 480, the length of six descriptions.
  for (uint16_t offset : {uint16_t(0), uint16_t(5), uint16_t(237), uint16_t(395), uint16_t(400)}) {
    ProgramRun run = runProcedure({}, [offset] {
      drawMenu(MENU_FIRST_ROW);
      // Each attribute byte holds its own column number, so an attribute written along with the
      // characters would show as a wrong number.
      for (int column = 0; column < MENU_DESCRIPTION_LENGTH; ++column) poke(DESCRIPTION_ROW, column, 1, uint8_t(column));
      showDescriptionStrip(offset);
    });
    const uint8_t* memory = run.machine->displayMemory();
    EXPECT_EQ(strip(memory), descriptionsFrom(offset)) << "offset " << offset;
    for (int column = 0; column < MENU_DESCRIPTION_LENGTH; ++column)
      EXPECT_EQ(memory[cellByte(DESCRIPTION_ROW, column) + 1], column) << "offset " << offset;
  }
}

TEST(ShowDescriptionStrip, LeavesTheStripAsItWasForAnOffsetPastTheLastLine) {
  // 401 is the first offset whose 80 characters would run past 480, and 65535 plus 80 would wrap
  // to 79 in 16 bits. The strip has to keep entry 9's description, which starts at 80.
  for (uint16_t offset : {uint16_t(401), uint16_t(480), uint16_t(65535)}) {
    ProgramRun run = runProcedure({}, [offset] {
      drawMenu(9);
      showDescriptionStrip(offset);
    });
    EXPECT_EQ(strip(run.machine->displayMemory()), descriptionsFrom(80)) << "offset " << offset;
  }
}

}  // namespace
