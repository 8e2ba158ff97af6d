// Display memory through the two text windows, and the BIOS data area.
#include <gtest/gtest.h>

#include "machine/hardware.h"
#include "machine/machine.h"
#include "tests/machine/machine_probe.h"

namespace {

using namespace probe;

constexpr uint16_t A000 = hw::SEGMENT_TEXT_WINDOW;
constexpr uint16_t B800 = hw::SEGMENT_TEXT_MEMORY;

class Memory : public ::testing::Test {
 protected:
  void SetUp() override { machine.boot("QUORVIEW"); }
  const uint8_t* memory() const { return machine.displayMemory(); }
  pc::Machine machine;
};

TEST_F(Memory, CellKOfB800IsCellKOfA000) {
  for (uint32_t cell : {0u, 1u, 1999u, 16383u}) {
    putCell(machine, B800, cell, 'Q', 0x1F);
    EXPECT_EQ(memory()[2 * cell], 'Q');
    EXPECT_EQ(memory()[2 * cell + 1], 0x1F);
  }
  mapTextWindow(machine);
  for (uint32_t cell : {0u, 1u, 1999u, 16383u}) {
    EXPECT_EQ(machine.read(A000, uint16_t(2 * cell)), 'Q') << cell;
    EXPECT_EQ(machine.read(A000, uint16_t(2 * cell + 1)), 0x1F) << cell;
  }
}

TEST_F(Memory, TheLastByteOfTheWindowIsTheAttributeOfCell32767) {
  mapTextWindow(machine);
  machine.write(A000, 0xFFFF, 0x5A);
  machine.write(A000, 0xFFFE, 'z');
  EXPECT_EQ(memory()[0xFFFF], 0x5A);
  EXPECT_EQ(memory()[2 * 32767], 'z');
  // The 32 KiB window ends at cell 16383: what lies past it is not display memory.
  machine.out(hw::VGA_GRAPHICS_INDEX, hw::GRAPHICS_MISCELLANEOUS);
  machine.out(hw::VGA_GRAPHICS_DATA, hw::GRAPHICS_MISC_MODE_3);
  uint8_t cell16384 = memory()[0x8000];
  machine.write(B800, 0x8000, 'x');
  EXPECT_EQ(memory()[0x8000], cell16384);
}

TEST_F(Memory, OnlyTheMappedWindowReachesDisplayMemory) {
  uint8_t before = memory()[0];
  machine.write(A000, 0, 'a');  // B800h is the one mapped after the mode set
  EXPECT_EQ(memory()[0], before);
  EXPECT_EQ(machine.read(A000, 0), 0xFF);

  mapTextWindow(machine);
  machine.write(B800, 0, 'b');
  EXPECT_EQ(memory()[0], before);
  EXPECT_EQ(machine.read(B800, 0), 0xFF);
  machine.write(A000, 0, 'a');
  EXPECT_EQ(memory()[0], 'a');
}

// Map select 10b of graphics controller 06h: a 32 KiB window at B000h onto
// the first 16384 cells, and neither A000h nor B800h decoded.
TEST_F(Memory, TheB000MapIsA32KiBWindowOntoTheFirstCells) {
  constexpr uint16_t B000 = hw::SEGMENT_MONO_TEXT;
  uint8_t mode3 = machine.graphicsRegister(hw::GRAPHICS_MISCELLANEOUS);
  machine.out(hw::VGA_GRAPHICS_INDEX, hw::GRAPHICS_MISCELLANEOUS);
  machine.out(hw::VGA_GRAPHICS_DATA,
              uint8_t((mode3 & ~hw::GRAPHICS_MEMORY_MAP_MASK) | hw::GRAPHICS_MEMORY_MAP_B000_32K));
  machine.write(B000, 0x0000, 'm');
  machine.write(B000, 0x7FFF, 0x4E);
  EXPECT_EQ(memory()[0x0000], 'm');
  EXPECT_EQ(memory()[0x7FFF], 0x4E);
  EXPECT_EQ(machine.read(B000, 0x0001), memory()[0x0001]);

  uint8_t cell16384 = memory()[0x8000];
  machine.write(B000, 0x8000, 'x');  // B800:0000, past the window's end
  machine.write(A000, 0x0000, 'a');
  EXPECT_EQ(memory()[0x8000], cell16384);
  EXPECT_EQ(memory()[0x0000], 'm');
  EXPECT_EQ(machine.read(B800, 0x0000), 0xFF);
  EXPECT_EQ(machine.read(A000, 0x0000), 0xFF);

  machine.runToFrameEnd();
  machine.runToFrameEnd();
  EXPECT_EQ(machine.lastFrame().mapSegment, B000) << "the frame's record names the window";
}

TEST_F(Memory, TheModeSetClearsOnlyTheB800Window) {
  mapTextWindow(machine);
  machine.write(A000, 0x0000, 'a');
  machine.write(A000, 0x8000, 'b');  // cell 16384
  pc::Registers regs;
  regs.ax = 0x0003;
  machine.interrupt(hw::INT_VIDEO, regs);
  EXPECT_EQ(memory()[0x0000], ' ');
  EXPECT_EQ(memory()[0x0001], 0x07);
  EXPECT_EQ(memory()[0x7FFF], 0x07);
  EXPECT_EQ(memory()[0x8000], 'b');
}

TEST_F(Memory, SegmentFortyIsTheBiosDataArea) {
  EXPECT_EQ(machine.read(hw::SEGMENT_BIOS_DATA, hw::BDA_VIDEO_MODE), 0x03);
  EXPECT_EQ(machine.read(0x0000, 0x0400 + hw::BDA_VIDEO_MODE), 0x03);  // the same byte
  machine.write(hw::SEGMENT_BIOS_DATA, hw::BDA_KEYBOARD_FLAGS, 0x02);
  EXPECT_EQ(machine.biosDataByte(hw::BDA_KEYBOARD_FLAGS), 0x02);
}

TEST_F(Memory, OrdinaryMemoryKeepsWhatIsWritten) {
  machine.write(0x1234, 0x0010, 0xAB);
  EXPECT_EQ(machine.read(0x1235, 0x0000), 0xAB);
}

TEST_F(Memory, MemoryAccessCostsNoTime) {
  for (uint16_t i = 0; i < 4000; ++i) machine.write(B800, i, uint8_t(i));
  for (uint16_t i = 0; i < 4000; ++i) machine.read(B800, i);
  EXPECT_EQ(machine.clock(), 0u);
}

}  // namespace
