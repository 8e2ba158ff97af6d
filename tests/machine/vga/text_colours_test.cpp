// What decides a text colour's pixels, changed between frames and in the
// middle of one: the attribute controller's palette registers, its colour
// select, the pel mask and the DAC. Each change shows from the next line the
// beam draws, and a picture drawn without a change stays as it was.
#include <gtest/gtest.h>

#include "machine/hardware.h"
#include "machine/machine.h"
#include "tests/machine/machine_probe.h"

namespace {

using namespace probe;

constexpr uint8_t FULL_BLOCK = 0xDB;
constexpr uint8_t BLUE_ON_BLACK = 0x01;
constexpr uint8_t PALETTE_1 = 0x01;
constexpr unsigned ROW_LINES = 16;
constexpr unsigned BLANKING_LINE = 420;

class TextColours : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.boot("QUORVIEW");
    machine.setPicturesWanted(true);
    setCrtc(machine, hw::CRTC_CURSOR_START, hw::CURSOR_START_DISABLE);
    fillScreen(machine, FULL_BLOCK, BLUE_ON_BLACK);  // colour 1 on every dot
    machine.runToFrameEnd();
  }

  // Lets the beam run on into the vertical blanking, where a change is in
  // force from the next frame's first line.
  void toBlanking() { pollTo(machine, BLANKING_LINE * LINE); }

  // The colour of the first dot of `line` in the frame now being drawn.
  uint32_t thisFrameAt(unsigned line) {
    machine.runToFrameEnd();
    return pixel(*machine.lastFrame().picture, 0, line);
  }

  pc::Machine machine;
};

TEST_F(TextColours, APaletteRegisterPicksTheDacEntryOfItsColour) {
  ASSERT_EQ(thisFrameAt(0), rgb(machine.dacEntry(1)));
  toBlanking();
  setAttribute(machine, PALETTE_1, 0x3E);
  machine.runToFrameEnd();
  EXPECT_EQ(thisFrameAt(0), rgb(machine.dacEntry(0x3E)));
  EXPECT_EQ(thisFrameAt(399), rgb(machine.dacEntry(0x3E)));
}

TEST_F(TextColours, ThePelMaskAndTheColourSelectBendTheDacIndex) {
  toBlanking();
  setAttribute(machine, PALETTE_1, 0x3E);
  machine.out(hw::VGA_DAC_PEL_MASK, 0x0F);
  machine.runToFrameEnd();
  EXPECT_EQ(thisFrameAt(0), rgb(machine.dacEntry(0x0E)));
  toBlanking();
  machine.out(hw::VGA_DAC_PEL_MASK, 0xFF);
  setAttribute(machine, hw::ATTRIBUTE_COLOR_SELECT, 0x04);  // bits 7..6 of the index from bits 3..2
  machine.runToFrameEnd();
  EXPECT_EQ(thisFrameAt(0), rgb(machine.dacEntry(0x7E)));
}

TEST_F(TextColours, ADacWriteMidFrameShowsFromTheNextLineAndOnlyThere) {
  const pc::Rgb6 before = machine.dacEntry(1), after{63, 0, 0};
  machine.runToFrameEnd();
  pollTo(machine, 100 * LINE + hw::DISPLAYED_DOTS);  // the end of line 100's pixels
  setDac(machine, 1, after);
  machine.runToFrameEnd();
  const pc::Picture& split = *machine.lastFrame().picture;
  EXPECT_EQ(pixel(split, 0, 100), rgb(before));
  EXPECT_EQ(pixel(split, 0, 101), rgb(after));
  EXPECT_EQ(pixel(split, 0, 399), rgb(after));
  EXPECT_EQ(thisFrameAt(0), rgb(after)) << "the new colour holds from the next frame's first line";
  EXPECT_EQ(thisFrameAt(ROW_LINES * 24), rgb(after));
}

}  // namespace
