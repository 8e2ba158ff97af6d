// The virtual clock as a program sees it through port 3DAh.
#include <gtest/gtest.h>

#include <vector>

#include "machine/hardware.h"
#include "machine/machine.h"
#include "tests/machine/machine_probe.h"

namespace {

using namespace probe;

class Clock : public ::testing::Test {
 protected:
  void SetUp() override { machine.boot("QUORVIEW"); }
  pc::Machine machine;
};

TEST_F(Clock, BootStartsAtTheFirstDotOfFrameZero) {
  EXPECT_EQ(machine.clock(), 0u);
  EXPECT_EQ(machine.frameNumber(), 0u);
  EXPECT_TRUE(machine.interruptsEnabled());
}

TEST_F(Clock, EveryPortAccessCostsFourteenDotsAndMemoryNothing) {
  machine.in(hw::VGA_INPUT_STATUS_1);
  machine.out(hw::VGA_CRTC_INDEX, hw::CRTC_OFFSET);
  machine.outWord(hw::VGA_CRTC_INDEX, 0x2813);
  machine.write(hw::SEGMENT_TEXT_MEMORY, 0, 'A');
  machine.read(hw::SEGMENT_TEXT_MEMORY, 0);
  EXPECT_EQ(machine.clock(), 3u * hw::DOTS_PER_PORT_ACCESS);
}

// Reads land on every even dot phase within seven frames (a frame is 4 dots
// more than a whole number of reads), so each edge is seen from both sides.
TEST_F(Clock, StatusBitsFollowTheBeam) {
  auto expected = [](uint64_t dot) {
    uint64_t line = dot / LINE, column = dot % LINE;
    uint8_t bits = 0;
    if (line == 412 || line == 413) bits |= hw::STATUS_VERTICAL_RETRACE;
    if (line >= 400 || column >= 720) bits |= hw::STATUS_DISPLAY_DISABLED;
    return bits;
  };
  uint64_t mismatches = 0;
  while (machine.clock() < 7 * FRAME) {
    uint8_t bits = status(machine);
    if (bits != expected(dotInFrame(machine)) && ++mismatches < 5)
      ADD_FAILURE() << "dot " << dotInFrame(machine) << " of frame " << machine.frameNumber() << ": status "
                    << int(bits);
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST_F(Clock, AReadShowsTheStateAfterItsOwnFourteenDots) {
  pollTo(machine, 720 - 2 * hw::DOTS_PER_PORT_ACCESS);
  uint64_t before = machine.clock();
  ASSERT_LT(before + hw::DOTS_PER_PORT_ACCESS, 720u);
  ASSERT_GE(before + 2 * hw::DOTS_PER_PORT_ACCESS, 720u);
  EXPECT_FALSE(displayOff(machine));  // read at before + 14, still showing pixels
  EXPECT_TRUE(displayOff(machine));   // read at before + 28, past dot 720
}

// A frame is not a whole number of 14-dot polls, so the second return can be
// one poll's worth off the exact frame length, never more.
TEST_F(Clock, TwoFrameWaitsReturnOneFrameApart) {
  for (int i = 0; i < 20; ++i) {
    waitFrame(machine);
    uint64_t first = machine.clock(), firstFrame = machine.frameNumber();
    waitFrame(machine);
    EXPECT_EQ(machine.frameNumber(), firstFrame + 1);
    EXPECT_GT(machine.clock() - first, FRAME - hw::DOTS_PER_PORT_ACCESS);
    EXPECT_LT(machine.clock() - first, FRAME + hw::DOTS_PER_PORT_ACCESS);
    EXPECT_EQ(dotInFrame(machine) / LINE, hw::RETRACE_END_LINE);
    EXPECT_LT(dotInFrame(machine) % LINE, hw::DOTS_PER_PORT_ACCESS);
  }
}

TEST_F(Clock, TheWaitsBehaveAlsoWhenCalledDuringARetrace) {
  waitRetrace(machine);
  uint64_t retraceFrame = machine.clock() / FRAME;
  ASSERT_EQ(dotInFrame(machine) / LINE, hw::RETRACE_FIRST_LINE);

  waitRetrace(machine);  // already in one: returns at once
  EXPECT_EQ(machine.clock() / FRAME, retraceFrame);
  EXPECT_TRUE(inRetrace(machine));

  waitFrame(machine);  // inside a retrace: returns as this one ends
  EXPECT_EQ(machine.clock() / FRAME, retraceFrame);
  EXPECT_EQ(dotInFrame(machine) / LINE, hw::RETRACE_END_LINE);

  waitRetrace(machine);
  ASSERT_EQ(machine.clock() / FRAME, retraceFrame + 1);
  waitRetraceStart(machine);  // inside a retrace: the next one, a frame later
  EXPECT_EQ(machine.clock() / FRAME, retraceFrame + 2);
  EXPECT_EQ(dotInFrame(machine) / LINE, hw::RETRACE_FIRST_LINE);
  EXPECT_LT(dotInFrame(machine) % LINE, 2 * hw::DOTS_PER_PORT_ACCESS);
}

TEST_F(Clock, SeventyFramesAVirtualSecond) {
  uint64_t second = uint64_t(hw::DOT_CLOCK_HZ);
  while (machine.clock() < second) waitFrame(machine);
  EXPECT_EQ(machine.frameNumber(), 70u);
  EXPECT_NEAR(hw::DOT_CLOCK_HZ / FRAME, 70.09, 0.005);
}

class FrameLog : public pc::FrameListener {
 public:
  void frameFinished(const pc::FrameRecord& record) override {
    numbers.push_back(record.number);
    clocks.push_back(machine->clock());
  }
  pc::Machine* machine = nullptr;
  std::vector<uint64_t> numbers, clocks;
};

TEST_F(Clock, TheListenerHearsOfEveryFrameAtItsEnd) {
  FrameLog log;
  log.machine = &machine;
  machine.setFrameListener(&log);
  for (int i = 0; i < 3; ++i) machine.runToFrameEnd();
  pollTo(machine, 100 * LINE);
  EXPECT_EQ(log.numbers, (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_EQ(log.clocks, (std::vector<uint64_t>{FRAME, 2 * FRAME, 3 * FRAME}));
  EXPECT_EQ(machine.frameNumber(), 3u);
}

struct StopAfter : pc::FrameListener {
  void frameFinished(const pc::FrameRecord&) override { throw pc::HostStop{}; }
};

TEST_F(Clock, AStopThrownByTheListenerLeavesTheMachineRunnable) {
  StopAfter stop;
  machine.setFrameListener(&stop);
  EXPECT_THROW(for (;;) status(machine), pc::HostStop);
  EXPECT_EQ(machine.frameNumber(), 1u);
  EXPECT_EQ(machine.lastFrame().number, 0u);
  EXPECT_THROW(machine.runToFrameEnd(), pc::HostStop);
  EXPECT_EQ(machine.frameNumber(), 2u);
  machine.setFrameListener(nullptr);
  waitFrame(machine);
  EXPECT_EQ(machine.frameNumber(), 2u);
  EXPECT_EQ(dotInFrame(machine) / LINE, hw::RETRACE_END_LINE);
}

}  // namespace
