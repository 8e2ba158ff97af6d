// Mid-frame DAC writes and the latch points of the start address, preset row
// scan and panning, as the picture and the frame records show them.
#include <gtest/gtest.h>

#include <vector>

#include "machine/hardware.h"
#include "machine/machine.h"
#include "tests/machine/machine_probe.h"

namespace {

using namespace probe;

constexpr pc::Rgb6 RED{63, 0, 0};
constexpr pc::Rgb6 DEFAULT_4{42, 0, 0};  // text colour 4 after the mode set
constexpr uint8_t RED_BACKGROUND = 0x40;

class Raster : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.boot("QUORVIEW");
    machine.setPicturesWanted(true);
    fillScreen(machine, ' ', RED_BACKGROUND);
  }

  // The band a program draws: after the retrace starts, count line ends on
  // bit 0 and change DAC entry 4 in the blank after line `first - 1` and
  // after line `last`.
  void rasterBand(unsigned first, unsigned last) {
    waitRetraceStart(machine);
    while (displayOff(machine)) {}  // line 0 of the next frame
    unsigned ended = 0;
    auto lineEnd = [&] {
      while (displayOff(machine)) {}
      while (!displayOff(machine)) {}
      ++ended;
    };
    while (ended < first) lineEnd();
    setDac(machine, 4, RED);
    while (ended < last + 1) lineEnd();
    setDac(machine, 4, DEFAULT_4);
  }

  std::vector<unsigned> redLines(const pc::Picture& picture) {
    std::vector<unsigned> lines;
    for (unsigned y = 0; y < pc::Picture::HEIGHT; ++y)
      if (pixel(picture, 360, y) == rgb(RED)) lines.push_back(y);  // clear of the cursor
    return lines;
  }

  static std::vector<unsigned> range(unsigned first, unsigned last) {
    std::vector<unsigned> r;
    for (unsigned y = first; y <= last; ++y) r.push_back(y);
    return r;
  }

  pc::Machine machine;
};

TEST_F(Raster, ALoopCountingLineEndsChangesExactlyTheAimedLines) {
  struct Band {
    unsigned first, last;
  };
  for (Band band : {Band{100, 149}, Band{1, 1}, Band{37, 398}, Band{200, 200}}) {
    rasterBand(band.first, band.last);
    machine.runToFrameEnd();
    const pc::FrameRecord& record = machine.lastFrame();
    ASSERT_NE(record.picture, nullptr);
    EXPECT_EQ(redLines(*record.picture), range(band.first, band.last)) << band.first << ".." << band.last;
    ASSERT_EQ(record.writes.size(), 2u);
    EXPECT_EQ(record.writes[0].line, band.first);
    EXPECT_EQ(record.writes[0].entry, 4);
    EXPECT_EQ(record.writes[0].value, RED);
    EXPECT_EQ(record.writes[1].line, band.last + 1);
    EXPECT_EQ(record.writes[1].value, DEFAULT_4);
    EXPECT_EQ(record.dac[4], DEFAULT_4);
    // The whole line changes: the write came in the blank before it.
    EXPECT_EQ(pixel(*record.picture, 719, band.first), rgb(RED));
  }
}

TEST_F(Raster, AChangeShowsFromTheFirstLineWhosePixelsBeginAfterIt) {
  machine.runToFrameEnd();
  pollTo(machine, 50 * LINE + 300);  // in the middle of line 50's pixels
  setDac(machine, 4, RED);
  machine.runToFrameEnd();
  const pc::FrameRecord& record = machine.lastFrame();
  ASSERT_EQ(record.writes.size(), 1u);
  EXPECT_EQ(record.writes[0].line, 51);
  EXPECT_EQ(redLines(*record.picture), range(51, 399));
}

TEST_F(Raster, OnlyTheBlueWriteCommitsAnEntry) {
  machine.runToFrameEnd();
  pollTo(machine, 10 * LINE);
  machine.out(hw::VGA_DAC_WRITE_INDEX, 4);
  machine.out(hw::VGA_DAC_DATA, RED.r);
  machine.out(hw::VGA_DAC_DATA, RED.g);
  EXPECT_EQ(machine.dacEntry(4), DEFAULT_4);
  pollTo(machine, 20 * LINE);
  machine.out(hw::VGA_DAC_DATA, RED.b);
  EXPECT_EQ(machine.dacEntry(4), RED);
  machine.out(hw::VGA_DAC_DATA, 1);
  machine.out(hw::VGA_DAC_DATA, 2);
  machine.out(hw::VGA_DAC_DATA, 3);  // the DAC index has advanced to 5 by itself
  EXPECT_EQ(machine.dacEntry(5), (pc::Rgb6{1, 2, 3}));
  machine.runToFrameEnd();
  ASSERT_EQ(machine.lastFrame().writes.size(), 2u);
  EXPECT_EQ(machine.lastFrame().writes[0].line, 21);
  EXPECT_EQ(machine.lastFrame().writes[1].entry, 5);
}

TEST_F(Raster, WritingAnEntrysOwnValueAgainIsNoChange) {
  machine.runToFrameEnd();
  pollTo(machine, 30 * LINE);
  setDac(machine, 4, RED);
  for (unsigned line = 31; line < 40; ++line) {
    pollTo(machine, line * LINE);
    setDac(machine, 4, RED);  // a band timing its height by repeating its colour
  }
  pollTo(machine, 40 * LINE);
  setDac(machine, 4, DEFAULT_4);
  machine.runToFrameEnd();
  const pc::FrameRecord& record = machine.lastFrame();
  ASSERT_EQ(record.writes.size(), 2u);
  EXPECT_EQ(record.writes[0].line, 31);
  EXPECT_EQ(record.writes[1].line, 41);
  EXPECT_EQ(redLines(*record.picture), range(31, 40));
}

TEST_F(Raster, ChangesTooLateForTheLastLineBelongToTheNextFrame) {
  machine.runToFrameEnd();
  pollTo(machine, 399 * LINE + 100);  // line 399's pixels have begun
  setDac(machine, 4, RED);
  pollTo(machine, 430 * LINE);
  setDac(machine, 5, RED);
  machine.runToFrameEnd();
  EXPECT_TRUE(machine.lastFrame().writes.empty());
  EXPECT_TRUE(redLines(*machine.lastFrame().picture).empty());
  EXPECT_EQ(machine.lastFrame().dac[4], DEFAULT_4);
  machine.runToFrameEnd();
  EXPECT_EQ(machine.lastFrame().dac[4], RED);
  EXPECT_EQ(machine.lastFrame().dac[5], RED);
  EXPECT_EQ(redLines(*machine.lastFrame().picture), range(0, 399));
}

TEST_F(Raster, TheSameResultWithoutPictures) {
  machine.setPicturesWanted(false);
  rasterBand(120, 135);
  machine.runToFrameEnd();
  const pc::FrameRecord& record = machine.lastFrame();
  EXPECT_EQ(record.picture, nullptr);
  ASSERT_EQ(record.writes.size(), 2u);
  EXPECT_EQ(record.writes[0].line, 120);
  EXPECT_EQ(record.writes[1].line, 136);
}

// ---- latch points ------------------------------------------------------------

class Latches : public ::testing::Test {
 protected:
  void SetUp() override { machine.boot("QUORVIEW"); }

  pc::Machine machine;
};

// The document view's order: the start address right after a retrace ends,
// the row scan and panning at the start of the next retrace; all three show
// together in the frame after that.
TEST_F(Latches, StartAddressAfterARetraceAndRowScanAtTheNextTakeEffectTogether) {
  waitFrame(machine);
  uint64_t k = machine.frameNumber();
  setStartAddress(machine, 80 * 3);
  waitRetraceStart(machine);
  ASSERT_EQ(machine.frameNumber(), k + 1);
  setCrtc(machine, hw::CRTC_PRESET_ROW_SCAN, 5);
  setPanning(machine, 3);
  machine.runToFrameEnd();  // frame k + 1 ends
  const pc::FrameRecord& before = machine.lastFrame();
  EXPECT_EQ(before.number, k + 1);
  EXPECT_EQ(before.startAddress, 0);
  EXPECT_EQ(before.presetRowScan, 0);
  EXPECT_EQ(before.panning, hw::PANNING_NONE_9_DOT);
  machine.runToFrameEnd();  // frame k + 2
  const pc::FrameRecord& after = machine.lastFrame();
  EXPECT_EQ(after.number, k + 2);
  EXPECT_EQ(after.startAddress, 240);
  EXPECT_EQ(after.presetRowScan, 5);
  EXPECT_EQ(after.panning, 3);
}

TEST_F(Latches, AStartAddressWrittenInTheRetraceWaitsAFrameMore) {
  waitRetrace(machine);
  uint64_t k = machine.frameNumber();
  setStartAddress(machine, 160);
  machine.runToFrameEnd();
  EXPECT_EQ(machine.lastFrame().number, k);
  machine.runToFrameEnd();
  EXPECT_EQ(machine.lastFrame().startAddress, 0);  // frame k + 1 was latched before the write
  machine.runToFrameEnd();
  EXPECT_EQ(machine.lastFrame().startAddress, 160);
}

TEST_F(Latches, RowScanAndPanningWrittenDuringAFrameWaitForTheNext) {
  machine.runToFrameEnd();
  pollTo(machine, 5 * LINE);
  setCrtc(machine, hw::CRTC_PRESET_ROW_SCAN, 0x47);  // bits 6..5 are byte panning, not row scan
  setPanning(machine, 0);
  setStartAddress(machine, 80);
  machine.runToFrameEnd();
  EXPECT_EQ(machine.lastFrame().presetRowScan, 0);
  EXPECT_EQ(machine.lastFrame().panning, 8);
  EXPECT_EQ(machine.lastFrame().startAddress, 0);
  machine.runToFrameEnd();
  EXPECT_EQ(machine.lastFrame().presetRowScan, 7);
  EXPECT_EQ(machine.lastFrame().panning, 0);
  EXPECT_EQ(machine.lastFrame().startAddress, 80);  // latched at the retrace start before
}

TEST_F(Latches, TheMapIsRecordedAsDecodedAtLineZero) {
  machine.runToFrameEnd();
  EXPECT_EQ(machine.lastFrame().mapSegment, hw::SEGMENT_TEXT_MEMORY);
  mapTextWindow(machine);
  machine.runToFrameEnd();
  EXPECT_EQ(machine.lastFrame().mapSegment, hw::SEGMENT_TEXT_MEMORY);
  machine.runToFrameEnd();
  EXPECT_EQ(machine.lastFrame().mapSegment, hw::SEGMENT_TEXT_WINDOW);
}

TEST_F(Latches, TheRecordCarriesTheCursorAsRowColumnAndRawShape) {
  pc::Registers regs;
  regs.ax = 0x0200;
  regs.dx = 0x1304;  // row 19, column 4
  machine.interrupt(hw::INT_VIDEO, regs);
  setCrtc(machine, hw::CRTC_CURSOR_START, 0x2D);
  machine.runToFrameEnd();
  const pc::CursorState& cursor = machine.lastFrame().cursor;
  EXPECT_EQ(cursor.memoryRow, 19);
  EXPECT_EQ(cursor.memoryColumn, 4);
  EXPECT_EQ(cursor.startRegister, 0x2D);
  EXPECT_EQ(cursor.endRegister, 0x0E);
}

// The location counts cells of display memory, up to 65535: rows of 80 up
// to 819, far past what a byte holds.
TEST_F(Latches, TheRecordsCursorRowIsItsLocationOverEightyWhateverItsSize) {
  struct Case {
    uint16_t location, memoryRow;
    uint8_t memoryColumn;
  };
  for (Case c : {Case{19 * 80 + 4, 19, 4}, Case{20479, 255, 79}, Case{20480, 256, 0}, Case{32767, 409, 47},
                 Case{0xFFFF, 819, 15}}) {
    setCrtc(machine, hw::CRTC_CURSOR_LOCATION_HIGH, uint8_t(c.location >> 8));
    setCrtc(machine, hw::CRTC_CURSOR_LOCATION_LOW, uint8_t(c.location));
    machine.runToFrameEnd();
    const pc::CursorState& cursor = machine.lastFrame().cursor;
    EXPECT_EQ(cursor.memoryRow, c.memoryRow) << c.location;
    EXPECT_EQ(cursor.memoryColumn, c.memoryColumn) << c.location;
  }
}

TEST_F(Latches, AStatusReadPutsTheAttributeFlipFlopBackToIndex) {
  status(machine);
  machine.out(hw::VGA_ATTRIBUTE_INDEX_DATA, 0x20 | hw::ATTRIBUTE_HORIZONTAL_PANNING);
  status(machine);  // the next write is an index again, not the panning
  machine.out(hw::VGA_ATTRIBUTE_INDEX_DATA, 0x20 | hw::ATTRIBUTE_COLOR_PLANE_ENABLE);
  machine.out(hw::VGA_ATTRIBUTE_INDEX_DATA, 0x05);
  EXPECT_EQ(machine.attributeRegister(hw::ATTRIBUTE_HORIZONTAL_PANNING), hw::PANNING_NONE_9_DOT);
  EXPECT_EQ(machine.attributeRegister(hw::ATTRIBUTE_COLOR_PLANE_ENABLE), 0x05);
  EXPECT_EQ(machine.in(hw::VGA_ATTRIBUTE_INDEX_DATA), 0x20 | hw::ATTRIBUTE_COLOR_PLANE_ENABLE);
  EXPECT_EQ(machine.in(hw::VGA_ATTRIBUTE_DATA_READ), 0x05);
}

TEST_F(Latches, TheDacReadsBackThroughItsReadIndex) {
  setDac(machine, 200, {7, 8, 9});
  machine.out(hw::VGA_DAC_READ_INDEX, 200);
  EXPECT_EQ(machine.in(hw::VGA_DAC_DATA), 7);
  EXPECT_EQ(machine.in(hw::VGA_DAC_DATA), 8);
  EXPECT_EQ(machine.in(hw::VGA_DAC_DATA), 9);
  EXPECT_EQ(machine.in(hw::VGA_DAC_DATA), 0);  // entry 201
  EXPECT_EQ(machine.in(hw::VGA_DAC_WRITE_INDEX), 201);
}

TEST_F(Latches, WritesToTheProtectedTimingRegistersAreIgnored) {
  setCrtc(machine, hw::CRTC_HORIZONTAL_TOTAL, 0x10);
  EXPECT_EQ(machine.crtcRegister(hw::CRTC_HORIZONTAL_TOTAL), 0x5F);
  setCrtc(machine, hw::CRTC_OFFSET, 0x50);
  EXPECT_EQ(machine.crtcRegister(hw::CRTC_OFFSET), 0x50);
}

// Bit 7 of 11h, set by the mode set, guards 00h..07h but for bit 4 of 07h
// (bit 8 of the line compare), which takes the written value while the rest
// of 07h keeps its own; cleared, it lets them all be written.
TEST(CrtcProtection, GuardsTheTimingRegistersAndSparesTheLineCompareBit) {
  struct Case {
    uint8_t index, written, whileProtected;
  };
  const Case cases[] = {
      {hw::CRTC_HORIZONTAL_TOTAL, 0x10, 0x5F},
      {0x03, 0x00, 0x82},                    // the horizontal blank's end
      {0x06, 0x0B, 0xBF},                    // the vertical total
      {hw::CRTC_OVERFLOW, 0xE0, 0x0F},       // 1Fh with bit 4 as written
      {hw::CRTC_OVERFLOW, 0x10, 0x1F},
      {hw::CRTC_PRESET_ROW_SCAN, 0x05, 0x05},  // past 07h: never guarded
      {hw::CRTC_OFFSET, 0x50, 0x50},
  };
  for (const Case& c : cases) {
    pc::Machine machine;
    machine.boot("");
    ASSERT_TRUE(machine.crtcRegister(hw::CRTC_VERTICAL_RETRACE_END) & hw::CRTC_PROTECT);
    if (c.index == hw::CRTC_OVERFLOW && c.written == 0x10) setCrtc(machine, c.index, 0x00);  // bit 4 cleared first
    setCrtc(machine, c.index, c.written);
    EXPECT_EQ(machine.crtcRegister(c.index), c.whileProtected) << "protected, index " << unsigned(c.index);

    uint8_t retraceEnd = machine.crtcRegister(hw::CRTC_VERTICAL_RETRACE_END);
    setCrtc(machine, hw::CRTC_VERTICAL_RETRACE_END, uint8_t(retraceEnd & ~hw::CRTC_PROTECT));
    setCrtc(machine, c.index, c.written);
    EXPECT_EQ(machine.crtcRegister(c.index), c.written) << "unprotected, index " << unsigned(c.index);
  }
}

}  // namespace
