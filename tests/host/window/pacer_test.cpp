#include "host/window/pacer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "machine/hardware.h"

namespace window {
namespace {

using Clock = FramePacer::Clock;
using std::chrono::duration;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

const Clock::time_point ORIGIN{std::chrono::hours(1000)};

double secondsAfter(Clock::time_point from, Clock::time_point to) { return duration<double>(to - from).count(); }

// Asked boundary by boundary for hours, as the host asks, the schedule is
// still exact: no rounding piles up.
TEST(FramePacer, KeepsTheFrameRateWithoutDriftOverHours) {
  FramePacer pacer(ORIGIN);
  const uint64_t hour = uint64_t(std::llround(hw::FRAMES_PER_SECOND * 3600));
  Clock::time_point due{};
  for (uint64_t boundary = 1; boundary <= hour; ++boundary) due = pacer.due(boundary, ORIGIN);
  EXPECT_NEAR(secondsAfter(ORIGIN, due), double(hour) / hw::FRAMES_PER_SECOND, 1e-9);
  EXPECT_NEAR(secondsAfter(ORIGIN, due), 3600.0, 0.5 / hw::FRAMES_PER_SECOND);
  EXPECT_NEAR(secondsAfter(pacer.due(hour, due), pacer.due(hour + 1, due)), 1 / hw::FRAMES_PER_SECOND, 1e-9);
}

TEST(FramePacer, StartsFromTheBoundaryItIsGiven) {
  FramePacer pacer(ORIGIN, 500);
  EXPECT_EQ(pacer.due(500, ORIGIN), ORIGIN);
  EXPECT_NEAR(secondsAfter(ORIGIN, pacer.due(570, ORIGIN)), 70 / hw::FRAMES_PER_SECOND, 1e-9);
}

// A short stall is caught up: the boundaries stay where they were, in the past,
// so the host runs them without sleeping.
TEST(FramePacer, CatchesUpAShortStall) {
  FramePacer pacer(ORIGIN);
  Clock::time_point on = pacer.due(100, ORIGIN);
  Clock::time_point late = on + FramePacer::CATCH_UP_LIMIT - milliseconds(1);
  EXPECT_EQ(pacer.due(100, late), on);
  EXPECT_EQ(pacer.due(101, late), pacer.due(101, ORIGIN));
}

// A long one (the process was stopped) restarts the schedule from now rather
// than racing through every missed frame.
TEST(FramePacer, StartsAgainAfterALongStall) {
  FramePacer pacer(ORIGIN);
  Clock::time_point late = pacer.due(100, ORIGIN) + std::chrono::seconds(30);
  EXPECT_EQ(pacer.due(100, late), late);
  EXPECT_NEAR(secondsAfter(late, pacer.due(101, late)), 1 / hw::FRAMES_PER_SECOND, 1e-9);
  EXPECT_NEAR(secondsAfter(late, pacer.due(100 + 7009, late)), 100.0, 0.5 / hw::FRAMES_PER_SECOND);
}

// Restarted for a boundary asked for ahead, the schedule still places the
// boundaries before it, in the past.
TEST(FramePacer, PlacesBoundariesBeforeARestart) {
  FramePacer pacer(ORIGIN);
  Clock::time_point late = ORIGIN + std::chrono::seconds(30);
  EXPECT_EQ(pacer.due(1000, late), late);
  EXPECT_NEAR(secondsAfter(pacer.due(995, late), late), 5 / hw::FRAMES_PER_SECOND, 1e-9);
  EXPECT_EQ(pacer.reachedBy(late), 1000u);
}

// After an idle wait the host runs at once every frame whose end the wall
// clock has passed.
TEST(FramePacer, TellsTheLastBoundaryTheWallClockHasReached) {
  FramePacer pacer(ORIGIN, 10);
  EXPECT_EQ(pacer.reachedBy(ORIGIN - std::chrono::seconds(1)), 10u);
  EXPECT_EQ(pacer.reachedBy(ORIGIN), 10u);
  for (uint64_t boundary : {11u, 12u, 80u, 711u, 252323u}) {
    Clock::time_point due = pacer.due(boundary, ORIGIN);
    EXPECT_EQ(pacer.reachedBy(due), boundary);
    EXPECT_EQ(pacer.reachedBy(due - nanoseconds(1)), boundary - 1);
  }
}

}  // namespace
}  // namespace window
