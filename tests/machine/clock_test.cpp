// The virtual clock as a program sees it through port 3DAh.
#include <gtest/gtest.h>

#include <vector>

#include "machine/hardware.h"
#include "machine/machine.h"

namespace {

constexpr uint64_t LINE = hw::DOTS_PER_LINE;
constexpr uint64_t FRAME = hw::DOTS_PER_FRAME;

uint8_t status(pc::Machine& m) { return m.in(hw::VGA_INPUT_STATUS_1); }
bool inRetrace(pc::Machine& m) { return status(m) & hw::STATUS_VERTICAL_RETRACE; }

// The three waits as the program writes them.
void waitFrame(pc::Machine& m) {
  while (!inRetrace(m)) {}
  while (inRetrace(m)) {}
}
void waitRetraceStart(pc::Machine& m) {
  while (inRetrace(m)) {}
  while (!inRetrace(m)) {}
}
void waitRetrace(pc::Machine& m) {
  while (!inRetrace(m)) {}
}

uint64_t dotInFrame(const pc::Machine& m) { return m.clock() % FRAME; }

// Polls until the clock reaches `dot` within the current frame.
void pollUntil(pc::Machine& m, uint64_t dot) {
  while (dotInFrame(m) < dot) status(m);
}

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

TEST_F(Clock, StatusBitsFollowTheBeam) {
  struct Case {
    uint64_t dot;
    uint8_t expected;
  };
  // A read returns the state at the clock after its own 14 dots.
  const Case cases[] = {
      {0, 0},
      {719, 0},
      {720, hw::STATUS_DISPLAY_DISABLED},
      {899, hw::STATUS_DISPLAY_DISABLED},
      {900, 0},
      {399 * LINE + 719, 0},
      {400 * LINE, hw::STATUS_DISPLAY_DISABLED},
      {411 * LINE + 899, hw::STATUS_DISPLAY_DISABLED},
      {412 * LINE, hw::STATUS_DISPLAY_DISABLED | hw::STATUS_VERTICAL_RETRACE},
      {413 * LINE + 899, hw::STATUS_DISPLAY_DISABLED | hw::STATUS_VERTICAL_RETRACE},
      {414 * LINE, hw::STATUS_DISPLAY_DISABLED},
      {448 * LINE + 899, hw::STATUS_DISPLAY_DISABLED},
  };
  for (const Case& c : cases) {
    pc::Machine m;
    m.boot("");
    m.runToFrameEnd();
    uint64_t base = m.clock();
    ASSERT_EQ(base % FRAME, 0u);
    // Walk the clock by port writes (14 dots each) to just before the dot, then read.
    uint64_t target = base + c.dot;
    while (m.clock() + 2 * hw::DOTS_PER_PORT_ACCESS <= target) m.out(0x80, 0);
    while (m.clock() + hw::DOTS_PER_PORT_ACCESS < target) m.runToFrameEnd();  // never taken: same frame
    uint64_t before = m.clock();
    if (before + hw::DOTS_PER_PORT_ACCESS != target) continue;  // not reachable by 14-dot steps
    EXPECT_EQ(status(m), c.expected) << "dot " << c.dot;
  }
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
  pollUntil(machine, 100 * LINE);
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
