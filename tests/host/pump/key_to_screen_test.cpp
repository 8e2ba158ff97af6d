// From a key to the screen: the pump in real time on a simulated clock.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "flow/program.h"
#include "host/pump/pump.h"
#include "machine/hardware.h"
#include "tests/host/pump/simulated_host.h"

namespace {

using pump::Time;
using Frames = std::chrono::duration<double, std::ratio<1, 1>>;

const auto FRAME = std::chrono::duration_cast<pacing::Clock::duration>(
    std::chrono::duration<double>(1 / hw::FRAMES_PER_SECOND));
const Time START = Time(std::chrono::seconds(1000));
constexpr double LAST_PHASE_READ_BEFORE_THE_RETRACE =
    double(hw::RETRACE_FIRST_LINE * hw::DOTS_PER_LINE - hw::KEYBOARD_BYTE_SPACING_DOTS - hw::DOTS_PER_LINE) /
    double(hw::DOTS_PER_FRAME);

using pump_test::PlannedKey;
using pump_test::runInRealTime;
using pump_test::SimulatedHost;

// Down and Up in turn in the waiting menu, each at another phase of its
// frame. Each wakes the resting pump and comes in the frame whose time it
// came in, that far into it; the frame is run at once. The glide begins at
// that frame's retrace, and its first band shows in the next frame, put up
// as soon as that frame has run, at the start of its time: so the band shows
// 1 - phase frames after the key. A key too late in its frame for both its
// bytes (a byte spacing apart) to reach port 60h a line before the retrace,
// (412 x 900 - 28,322 - 900) / 404,100 = 0.84528 of a frame in, is answered
// at the next retrace, as on a VGA: 2 - phase frames after it.
TEST(KeyToScreen, TheFirstChangedPictureComesWithinAFrameOfEveryKeyFromARest) {
  constexpr int KEYS = 20;
  std::vector<PlannedKey> keys;
  for (int i = 0; i < KEYS; ++i) {
    double phase = (i + 0.5) / KEYS;  // away from the boundaries, which the pacer rounds to its own nanoseconds
    Time at = START + FRAME * (400 + 30 * i) + std::chrono::duration_cast<pacing::Clock::duration>(FRAME * phase);
    pc::Key key = i % 2 ? pc::Key::Up : pc::Key::Down;
    keys.push_back({at, key, true});
    keys.push_back({at + FRAME * 10, key, false});
  }
  SimulatedHost host(keys, START);
  ASSERT_EQ(runInRealTime(host, 400 + 30 * KEYS + 30, [](pc::Machine& m) { return runProgram(m, {}); },
                          pump::Pictures::WhileTheyChange),
            pump::Stop::Frames);

  for (int i = 0; i < KEYS; ++i) {
    SCOPED_TRACE("key " + std::to_string(i));
    Time pressed = keys[2 * i].at;
    auto first = std::find_if(host.presents.begin(), host.presents.end(),
                              [&](const SimulatedHost::Present& p) { return p.at >= pressed && p.changed; });
    ASSERT_NE(first, host.presents.end());
    double frames = Frames(first->at - pressed) / Frames(FRAME);
    double phase = (i + 0.5) / KEYS;
    EXPECT_NEAR(frames, (phase < LAST_PHASE_READ_BEFORE_THE_RETRACE ? 1 : 2) - phase, 1e-3);
  }
}

}  // namespace
