// The frame pump on a simulated clock: the real program on a real machine,
// a host whose waits move the clock on and whose person's keys come at set
// wall-clock times, so every timeline is the same each run.
#include "host/pump/pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "flow/program.h"
#include "machine/hardware.h"
#include "tests/host/pump/simulated_host.h"

namespace pump {
namespace {

using std::chrono::duration;

const Time ORIGIN{std::chrono::hours(1000)};

// Where frame `frame` begins by the wall clock, a `fraction` of a frame on,
// for a run whose exact schedule began at ORIGIN with frame 0.
Time during(uint64_t frame, double fraction = 0) {
  duration<double> since((double(frame) + fraction) / hw::FRAMES_PER_SECOND);
  return ORIGIN + std::chrono::duration_cast<pacing::Clock::duration>(since);
}

using pump_test::PlannedKey;
using pump_test::runInRealTime;
using pump_test::SimulatedHost;

struct RealTimeRun {
  std::vector<uint64_t> recolouredFrames;
  int taken = 0, rests = 0;
};

// The program in real time from ORIGIN until frame `last` has ended.
RealTimeRun runUntil(uint64_t last, std::vector<PlannedKey> keys) {
  SimulatedHost host(std::move(keys), ORIGIN);
  runInRealTime(host, last + 1, [](pc::Machine& m) { return runProgram(m, {}); });
  return {host.recolouredFrames, host.taken, host.rests};
}

// The first frame the band recolours lines in at or after `frame`.
std::optional<uint64_t> glideFrom(const RealTimeRun& run, uint64_t frame) {
  auto at = std::lower_bound(run.recolouredFrames.begin(), run.recolouredFrames.end(), frame);
  if (at == run.recolouredFrames.end()) return std::nullopt;
  return *at;
}

// A menu waiting for a key changes nothing: the host sleeps a second at a
// time, and is given a frame to show only as it wakes.
TEST(Pump, AWaitingMenuLetsTheHostRestASecondAtATime) {
  constexpr uint64_t MENU_READY = 150, LAST = MENU_READY + 10 * 70;
  RealTimeRun run = runUntil(LAST, {});
  EXPECT_GE(run.rests, 9);
  EXPECT_LE(run.rests, 12);
  EXPECT_LT(run.taken, int(MENU_READY) + 2 * run.rests);
}

// A person's key wakes the resting host; the frames the wall clock passed
// meanwhile are run at once, and the key reaches the frame it came in, the
// band gliding from the next: whether its release comes in the same frame
// or a few frames on, while the program still waits.
TEST(Pump, AKeyThatComesDuringARestReachesTheFrameItCameIn) {
  for (double releasedAfter : {0.5, 3.5}) {
    SCOPED_TRACE(releasedAfter);
    RealTimeRun run = runUntil(600, {{during(500, 0.2), pc::Key::Down, true},
                                     {during(500, 0.2 + releasedAfter), pc::Key::Down, false}});
    EXPECT_EQ(glideFrom(run, 150), std::optional<uint64_t>(501));
  }
}

// ---- every key at its own time ------------------------------------------------

struct Arrival {
  uint8_t byte;
  uint64_t clock;
};

// Notes every byte that reaches port 60h and the clock it was read at, with
// interrupts off as the document view reads it: waiting on input between
// them (so that a real-time host rests) or polling it busily.
int readKeyBytes(pc::Machine& machine, bool waits, std::vector<Arrival>& seen) {
  machine.disableInterrupts();
  uint8_t shown = machine.keyboardDataPort();
  for (;;) {
    uint8_t byte = waits ? machine.pollInWhile(hw::KEYBOARD_DATA, shown) : machine.in(hw::KEYBOARD_DATA);
    if (byte != shown) seen.push_back({byte, machine.clock()});
    shown = byte;
  }
}

// The dots from the first make code of Down to its first break code.
std::optional<uint64_t> holdOf(const std::vector<Arrival>& seen) {
  std::optional<uint64_t> made;
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    if (seen[i].byte != 0xE0) continue;
    if (seen[i + 1].byte == 0x50 && !made) made = seen[i].clock;
    if (seen[i + 1].byte == 0xD0 && made) return seen[i].clock - *made;
  }
  return std::nullopt;
}

// The reader on the pump in real time, the person's keys at their wall-clock
// times.
std::vector<Arrival> readInRealTime(bool waits, std::vector<PlannedKey> keys, uint64_t last) {
  std::vector<Arrival> seen;
  SimulatedHost host(std::move(keys), ORIGIN);
  runInRealTime(host, last + 1, [&](pc::Machine& m) { return readKeyBytes(m, waits, seen); });
  return seen;
}

std::optional<uint64_t> holdInRealTime(bool waits, std::vector<PlannedKey> keys, uint64_t last) {
  return holdOf(readInRealTime(waits, std::move(keys), last));
}

// The same reader headless, fed a script's keys at the start of their frames.
std::optional<uint64_t> holdOfScript(uint64_t pressed, uint64_t released) {
  std::vector<Arrival> seen;
  SimulatedHost host({}, ORIGIN);
  Pump::Options options;
  options.script = {{{pressed, pc::Key::Down, true}, {released, pc::Key::Down, false}}, released};
  options.frameLimit = released + 10;
  pc::Machine machine;
  Pump pump(host, options);
  pump.attach(&machine);
  pump.run([&](pc::Machine& m) { return readKeyBytes(m, true, seen); });
  return holdOf(seen);
}

// A press and a release at known wall-clock times give the machine the hold
// the person gave, at any place in the frame, to the dot give or take a port
// read: when the program was busy, as long (a whole number of frames as the
// recorder gives it for keys at those frames); when the press woke a resting
// host, which runs the press's own frame at once so that what it starts
// shows within a frame, a frame longer, whatever the hold.
TEST(Pump, APressAndAReleaseHoldTheKeyAsLongAsThePersonHeldIt) {
  struct Case {
    const char* what;
    bool waits;
    double pressedAt, heldFor;  // in frames from the start
    double longerBy;            // frames
  };
  const Case cases[] = {
      {"pressed at rest, held 50 frames", true, 300.2, 50, 1},
      {"pressed at rest late in a frame, held 50 frames", true, 300.9, 50, 1},
      {"pressed at rest, held 37.6 frames", true, 300.3, 37.6, 1},
      {"tapped at rest, 0.4 frames", true, 300.5, 0.4, 1},
      {"tapped at rest, 2.4 frames", true, 300.5, 2.4, 1},
      {"pressed while busy, held 50 frames", false, 300.2, 50, 0},
      {"pressed while busy, held 12.3 frames", false, 300.7, 12.3, 0},
  };
  const uint64_t script = *holdOfScript(300, 350);
  EXPECT_NEAR(double(script), 50.0 * double(hw::DOTS_PER_FRAME), 2 * hw::DOTS_PER_PORT_ACCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Time pressed = during(0, c.pressedAt), released = during(0, c.pressedAt + c.heldFor);
    auto hold = holdInRealTime(c.waits, {{pressed, pc::Key::Down, true}, {released, pc::Key::Down, false}}, 500);
    ASSERT_TRUE(hold);
    double expected = (c.heldFor + c.longerBy) * double(hw::DOTS_PER_FRAME);
    EXPECT_NEAR(double(*hold), expected, 2 * hw::DOTS_PER_PORT_ACCESS);
    if (c.heldFor == 50 && c.longerBy == 0) {
      EXPECT_NEAR(double(*hold), double(script), 2 * hw::DOTS_PER_PORT_ACCESS) << "as the recorder holds it";
    }
  }
}

// Keys that end rests leave the frames where the wall clock has them: after
// twenty taps at all places in their frames, each as far after the last as
// the one before, the taps are as far apart on the machine as by the wall
// clock, to a frame, and the last as far from the first.
TEST(Pump, KeysThatEndRestsLeaveTheFramesWhereTheWallClockHasThem) {
  std::vector<PlannedKey> keys;
  std::vector<double> wallFrames;
  for (int i = 0; i < 20; ++i) {
    double frame = 300 + 30 * i + (i * 7 % 20 + 0.5) / 20;
    keys.push_back({during(0, frame), pc::Key::A, true});
    keys.push_back({during(0, frame + 3), pc::Key::A, false});
    wallFrames.push_back(frame);
  }
  std::vector<Arrival> seen = readInRealTime(true, keys, 1000);
  std::vector<double> machineFrames;
  for (const Arrival& arrival : seen)
    if (arrival.byte == 0x1E) machineFrames.push_back(double(arrival.clock) / double(hw::DOTS_PER_FRAME));
  ASSERT_EQ(machineFrames.size(), wallFrames.size());
  for (size_t i = 1; i < wallFrames.size(); ++i) {
    EXPECT_NEAR(machineFrames[i] - machineFrames[i - 1], wallFrames[i] - wallFrames[i - 1], 1.0) << "tap " << i;
    EXPECT_NEAR(machineFrames[i] - machineFrames[0], wallFrames[i] - wallFrames[0], 1.0) << "tap " << i;
  }
}

}  // namespace
}  // namespace pump
