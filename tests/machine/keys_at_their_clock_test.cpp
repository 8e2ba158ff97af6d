// A host's key given for a later clock within the frame: the keyboard sends
// it then, and not before; the keyboard counts as busy until it has.
#include <gtest/gtest.h>

#include <vector>

#include "machine/hardware.h"
#include "machine/machine.h"

namespace {

struct Arrival {
  uint8_t byte;
  uint64_t clock;
};

// Every byte that reaches port 60h until `until`, with the clock it was
// first seen at, read as the document view reads it (interrupts off).
std::vector<Arrival> arrivals(pc::Machine& machine, uint64_t until) {
  std::vector<Arrival> seen;
  while (machine.clock() < until) {
    if (machine.in(hw::KEYBOARD_STATUS) & hw::KEYBOARD_STATUS_OUTPUT_FULL)
      seen.push_back({machine.in(hw::KEYBOARD_DATA), machine.clock()});
  }
  return seen;
}

TEST(KeysAtTheirClock, ReachTheKeyboardAtTheirClockInTheOrderOfTheirClocks) {
  pc::Machine machine;
  machine.boot("QUORVIEW");
  machine.disableInterrupts();
  uint64_t press = machine.clock() + hw::DOTS_PER_FRAME / 2, release = press + hw::DOTS_PER_FRAME / 4;
  machine.releaseKey(pc::Key::A, release);  // given first, comes second
  machine.pressKey(pc::Key::A, press);
  EXPECT_FALSE(machine.keyboardIdle()) << "a key still to come keeps the keyboard busy";
  std::vector<Arrival> seen = arrivals(machine, release + hw::DOTS_PER_FRAME / 8);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].byte, 0x1E);
  EXPECT_GE(seen[0].clock, press);
  EXPECT_LT(seen[0].clock, press + 3 * hw::DOTS_PER_PORT_ACCESS);
  EXPECT_EQ(seen[1].byte, 0x9E);
  EXPECT_GE(seen[1].clock, release);
  EXPECT_LT(seen[1].clock, release + 3 * hw::DOTS_PER_PORT_ACCESS);
  EXPECT_TRUE(machine.keyboardIdle());
}

// A clock that has passed is now.
TEST(KeysAtTheirClock, AClockThatHasPassedIsNow) {
  pc::Machine machine;
  machine.boot("QUORVIEW");
  machine.disableInterrupts();
  machine.runToFrameEnd();
  uint64_t now = machine.clock();
  machine.pressKey(pc::Key::A, now - 1000);
  std::vector<Arrival> seen = arrivals(machine, now + 1000);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_LT(seen[0].clock, now + 3 * hw::DOTS_PER_PORT_ACCESS);
}

}  // namespace
