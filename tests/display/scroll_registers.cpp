// The hardware scroll on a real headless machine: what the CRTC and the
// attribute controller hold, what each frame was scanned out with, and when
// the calls return.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/access.h"
#include "display/binding.h"
#include "display/scroll.h"
#include "machine/hardware.h"
#include "machine/machine.h"

namespace {

struct Shown {
  uint16_t startAddress;
  uint8_t presetRowScan;
  uint8_t panning;
  bool operator==(const Shown&) const = default;
};

class FrameLog : public pc::FrameListener {
 public:
  void frameFinished(const pc::FrameRecord& record) override {
    frames.push_back({record.startAddress, record.presetRowScan, record.panning});
  }
  std::vector<Shown> frames;
};

class HardwareScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.boot("");
    machine.setFrameListener(&log);
    attachMachine(&machine);
    setTextMode();
    mapTextWindow();
  }
  void TearDown() override { attachMachine(nullptr); }

  // Steps from the window's top to `position` the way the document view does.
  void stepTo(int position) {
    resetDisplayOrigin();
    for (int at = 0; at < position;) {
      int16_t delta = int16_t(position - at < 14 ? position - at : 14);
      moveDisplayOrigin(delta);
      at += delta;
    }
  }

  // Lets the frames that the last writes reach be scanned out and logged.
  void scanOut() {
    for (int i = 0; i < 3; i++) waitFrame();
  }

  uint32_t lineNow() const {
    return uint32_t(machine.clock() % hw::DOTS_PER_FRAME / hw::DOTS_PER_LINE);
  }

  uint16_t startAddressRegister() const {
    return uint16_t(machine.crtcRegister(hw::CRTC_START_ADDRESS_HIGH) << 8 |
                    machine.crtcRegister(hw::CRTC_START_ADDRESS_LOW));
  }

  void poisonScrollRegisters() {
    portOutWord(hw::VGA_CRTC_INDEX, 0x5500 | hw::CRTC_START_ADDRESS_HIGH);
    portOutWord(hw::VGA_CRTC_INDEX, 0x6600 | hw::CRTC_START_ADDRESS_LOW);
    portOutWord(hw::VGA_CRTC_INDEX, 0x0700 | hw::CRTC_PRESET_ROW_SCAN);
  }

  // Every frame from `first` on shows either `before` or `after`, the last
  // one `after`: the three registers change together, never one frame apart.
  void expectCleanChange(size_t first, Shown before, Shown after) {
    ASSERT_LT(first, log.frames.size());
    bool changed = false;
    for (size_t f = first; f < log.frames.size(); f++) {
      const Shown& shown = log.frames[f];
      if (changed) {
        EXPECT_EQ(shown, after) << "frame " << f;
      } else if (!(shown == before)) {
        EXPECT_EQ(shown, after) << "torn frame " << f;
        changed = true;
      }
    }
    EXPECT_EQ(log.frames.back(), after);
  }

  pc::Machine machine;
  FrameLog log;
};

struct RowCrossing {
  int from;  // scan line of the window at the screen's top before the move
  int16_t delta;
  int16_t topRow;
  int8_t presetRowScan;
  uint16_t startAddress;
  uint8_t pageOffsetLow;
};

TEST_F(HardwareScroll, MovesCrossRowsBothWaysAndKeepTheBiosPageOffset) {
  const RowCrossing cases[] = {
      {10, 14, 1, 8, 80, 0xA0},   // down into row 1
      {18, -5, 0, 13, 0, 0x00},   // up into row 0
      {31, 1, 2, 0, 160, 0x40},   // 320 mod 256
      {47, 1, 3, 0, 240, 0xE0},   // 480 mod 256
      {48, -16, 2, 0, 160, 0x40}, // a whole row up
  };
  for (const RowCrossing& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " by " << c.delta);
    stepTo(c.from);
    pokeByte(BIOS_DATA_SEGMENT, hw::BDA_PAGE_OFFSET + 1, 0x77);
    scanOut();
    size_t first = log.frames.size();
    Shown before = log.frames.back();

    moveDisplayOrigin(c.delta);

    EXPECT_EQ(displayOrigin.topRow, c.topRow);
    EXPECT_EQ(displayOrigin.presetRowScan, c.presetRowScan);
    EXPECT_EQ(displayOrigin.startAddress, c.startAddress);
    EXPECT_EQ(displayOrigin.startAddressHighWord, (c.startAddress & 0xFF00) | hw::CRTC_START_ADDRESS_HIGH);
    EXPECT_EQ(displayOrigin.startAddressLowWord, (c.startAddress & 0x00FF) << 8 | hw::CRTC_START_ADDRESS_LOW);
    EXPECT_EQ(machine.biosDataByte(hw::BDA_PAGE_OFFSET), c.pageOffsetLow);
    EXPECT_EQ(machine.biosDataByte(hw::BDA_PAGE_OFFSET + 1), 0x77);
    EXPECT_EQ(startAddressRegister(), c.startAddress);
    EXPECT_EQ(machine.crtcRegister(hw::CRTC_PRESET_ROW_SCAN), uint8_t(c.presetRowScan));
    scanOut();
    expectCleanChange(first, before, {c.startAddress, uint8_t(c.presetRowScan), before.panning});
  }
}

TEST_F(HardwareScroll, MoveWithinARowLeavesTheBiosPageOffsetAlone) {
  stepTo(20);
  pokeByte(BIOS_DATA_SEGMENT, hw::BDA_PAGE_OFFSET, 0x5A);
  moveDisplayOrigin(9);
  moveDisplayOrigin(-13);
  EXPECT_EQ(displayOrigin.topRow, 1);
  EXPECT_EQ(displayOrigin.presetRowScan, 0);
  EXPECT_EQ(machine.biosDataByte(hw::BDA_PAGE_OFFSET), 0x5A);
}

TEST_F(HardwareScroll, MoveByZeroStillWaitsAndWritesAllThreeRegisters) {
  stepTo(21);
  poisonScrollRegisters();
  uint64_t frame = machine.frameNumber();

  moveDisplayOrigin(0);

  EXPECT_EQ(startAddressRegister(), 80);
  EXPECT_EQ(machine.crtcRegister(hw::CRTC_PRESET_ROW_SCAN), 5);
  EXPECT_GT(machine.frameNumber(), frame);
}

TEST_F(HardwareScroll, ResetWritesNothingAndTheFirstMoveSendsStartAddressZero) {
  stepTo(40);
  poisonScrollRegisters();
  pokeByte(BIOS_DATA_SEGMENT, hw::BDA_PAGE_OFFSET, 0x5A);

  resetDisplayOrigin();

  EXPECT_EQ(displayOrigin.topRow, 0);
  EXPECT_EQ(displayOrigin.presetRowScan, 0);
  EXPECT_EQ(displayOrigin.startAddress, 0);
  EXPECT_EQ(startAddressRegister(), 0x5566);
  EXPECT_EQ(machine.crtcRegister(hw::CRTC_PRESET_ROW_SCAN), 7);
  EXPECT_EQ(machine.biosDataByte(hw::BDA_PAGE_OFFSET), 0x5A);

  moveDisplayOrigin(3);

  EXPECT_EQ(startAddressRegister(), 0);
  EXPECT_EQ(machine.crtcRegister(hw::CRTC_PRESET_ROW_SCAN), 3);
  EXPECT_EQ(machine.biosDataByte(hw::BDA_PAGE_OFFSET), 0x5A);
}

// Steady stepping takes one frame a step: each move returns as a vertical
// retrace begins, one frame after the one before.
TEST_F(HardwareScroll, MovesReturnAtRetraceStartOneFrameApart) {
  resetDisplayOrigin();
  moveDisplayOrigin(1);
  for (int step = 0; step < 20; step++) {
    uint64_t frame = machine.frameNumber();
    moveDisplayOrigin(step % 2 ? 14 : -13);
    EXPECT_EQ(machine.frameNumber(), frame + 1);
    EXPECT_EQ(lineNow(), hw::RETRACE_FIRST_LINE);
  }
}

TEST_F(HardwareScroll, ScanOutFollowsEveryStepTwoFramesLater) {
  resetDisplayOrigin();
  moveDisplayOrigin(0);
  std::vector<int> expected;
  size_t first = log.frames.size();
  int position = 0;
  for (int step = 0; step < 40; step++) {
    int16_t delta = int16_t(step < 25 ? 14 : -9);
    moveDisplayOrigin(delta);
    position += delta;
    expected.push_back(position);
  }
  scanOut();
  std::vector<int> shown;
  for (size_t f = first + 2; f < first + 2 + expected.size(); f++)
    shown.push_back(log.frames[f].startAddress / 80 * 16 + log.frames[f].presetRowScan);
  EXPECT_EQ(shown, expected);
}

struct Placement {
  uint16_t x, y;
  uint16_t startAddress;
  uint8_t presetRowScan;
  uint8_t panning;
};

// Called during a retrace or during the display, the positioning changes the
// three registers for the same frame.
TEST_F(HardwareScroll, PositioningSetsStartRowScanAndPanningInOneFrame) {
  const Placement cases[] = {
      {0, 0, 0, 0, 8},
      {1, 0, 0, 0, 0},
      {8, 0, 0, 0, 7},
      {9, 0, 1, 0, 8},
      {0, 17, 80, 1, 8},
      {2303, 4095, 255 * 80 + 255, 15, 7},
  };
  const Placement elsewhere = {40, 100, 6 * 80 + 4, 4, 3};
  const Shown before = {elsewhere.startAddress, elsewhere.presetRowScan, elsewhere.panning};
  for (bool inRetrace : {false, true}) {
    for (const Placement& c : cases) {
      SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.y << ")" << (inRetrace ? " in a retrace" : ""));
      setDisplayPosition(elsewhere.x, elsewhere.y);
      scanOut();
      ASSERT_EQ(log.frames.back(), before);
      if (inRetrace) waitRetraceStart();
      size_t first = log.frames.size();

      setDisplayPosition(c.x, c.y);

      EXPECT_EQ(startAddressRegister(), c.startAddress);
      EXPECT_EQ(machine.crtcRegister(hw::CRTC_PRESET_ROW_SCAN), c.presetRowScan);
      EXPECT_EQ(machine.attributeRegister(hw::ATTRIBUTE_HORIZONTAL_PANNING), c.panning);
      scanOut();
      expectCleanChange(first, before, {c.startAddress, c.presetRowScan, c.panning});
    }
  }
}

TEST_F(HardwareScroll, PositioningLeavesTheSteppingRecordAndTheBiosAlone) {
  stepTo(37);
  const DisplayOrigin before = displayOrigin;
  pokeByte(BIOS_DATA_SEGMENT, hw::BDA_PAGE_OFFSET, 0x5A);

  setDisplayPosition(0, 0);

  EXPECT_EQ(displayOrigin.topRow, before.topRow);
  EXPECT_EQ(displayOrigin.presetRowScan, before.presetRowScan);
  EXPECT_EQ(displayOrigin.startAddress, before.startAddress);
  EXPECT_EQ(displayOrigin.startAddressHighWord, before.startAddressHighWord);
  EXPECT_EQ(displayOrigin.startAddressLowWord, before.startAddressLowWord);
  EXPECT_EQ(machine.biosDataByte(hw::BDA_PAGE_OFFSET), 0x5A);
  EXPECT_EQ(lineNow(), hw::RETRACE_FIRST_LINE);
}

// The panning index goes to the attribute controller with its palette
// address source bit set; without it the picture would go dark.
TEST_F(HardwareScroll, PictureStaysOnAfterPositioning) {
  machine.setPicturesWanted(true);
  for (uint16_t cell = 0; cell < 80; cell++) {
    pokeByte(TEXT_WINDOW_SEGMENT, uint16_t(2 * cell), 0xDB);  // full block
    pokeByte(TEXT_WINDOW_SEGMENT, uint16_t(2 * cell + 1), 0x0F);
  }
  setDisplayPosition(4, 0);
  scanOut();
  const pc::Picture& picture = machine.picture();
  EXPECT_NE(picture.line(8)[100], 0u);
}

}  // namespace
