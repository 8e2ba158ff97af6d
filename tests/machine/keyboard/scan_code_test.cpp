// Bytes the keyboard sends as they stand: they reach port 60h in order, one
// every byte spacing, and the BIOS keyboard handler takes them as it takes a
// key's own codes.
#include <gtest/gtest.h>

#include <vector>

#include "machine/hardware.h"
#include "machine/machine.h"

namespace {

std::vector<uint8_t> takeBytes(pc::Machine& machine, uint64_t until) {
  std::vector<uint8_t> got;
  while (machine.clock() < until)
    if (machine.in(hw::KEYBOARD_STATUS) & hw::KEYBOARD_STATUS_OUTPUT_FULL) got.push_back(machine.in(hw::KEYBOARD_DATA));
  return got;
}

uint16_t biosWord(const pc::Machine& machine, uint16_t offset) {
  return uint16_t(machine.biosDataByte(offset) | machine.biosDataByte(uint16_t(offset + 1)) << 8);
}

TEST(ScanCodes, ReachPortSixtyInOrderWhateverTheyMean) {
  pc::Machine machine;
  machine.boot("QUORVIEW");
  machine.disableInterrupts();
  // No key sends this sequence: the prefix is doubled, and 0x00 is among the bytes. The keyboard
  // must pass them on without interpreting them.
  const std::vector<uint8_t> sent = {0xE0, 0xE0, 0x01, 0x9C, 0x00, 0xFE};
  for (uint8_t byte : sent) machine.sendScanCode(byte);
  uint64_t start = machine.clock();
  // The first byte lands at once and the sixth five spacings later, so this window covers them
  // all.
  EXPECT_EQ(takeBytes(machine, start + sent.size() * hw::KEYBOARD_BYTE_SPACING_DOTS + 1000), sent);
  EXPECT_EQ(machine.keyboardDataPort(), 0xFE);
}

TEST(ScanCodes, TheBiosHandlerBuffersThemAsKeys) {
  pc::Machine machine;
  machine.boot("QUORVIEW");
  // The C8 has no prefix and is a plain break code, which stores nothing. The E0 must affect only
  // the 48: if it lasted until the 1C, the second word would be keypad Enter's 0xE00D.
  for (uint8_t byte : {0xE0, 0x48, 0xC8, 0x1C}) machine.sendScanCode(byte);
  machine.runToFrameEnd();
  uint16_t head = biosWord(machine, hw::BDA_KEYBOARD_HEAD);
  // Two words of two bytes each.
  ASSERT_EQ(biosWord(machine, hw::BDA_KEYBOARD_TAIL), uint16_t(head + 4));
  EXPECT_EQ(biosWord(machine, head), 0x48E0);                 // the cursor block's Up
  EXPECT_EQ(biosWord(machine, uint16_t(head + 2)), 0x1C0D);  // Enter
}

TEST(ScanCodes, TooManyAtOnceLeaveTheOverrunCode) {
  pc::Machine machine;
  machine.boot("QUORVIEW");
  machine.disableInterrupts();
  for (unsigned i = 0; i < hw::KEYBOARD_FIFO_BYTES + 3; ++i) machine.sendScanCode(0x1E);
  // The window is long enough for every byte sent, so those missing were dropped and not merely
  // late. Three are lost, yet a single overrun code stands for them.
  std::vector<uint8_t> got =
      takeBytes(machine, machine.clock() + (hw::KEYBOARD_FIFO_BYTES + 3) * hw::KEYBOARD_BYTE_SPACING_DOTS);
  std::vector<uint8_t> expected(hw::KEYBOARD_FIFO_BYTES, 0x1E);
  expected.push_back(hw::KEYBOARD_OVERRUN);
  EXPECT_EQ(got, expected);
}

}  // namespace
