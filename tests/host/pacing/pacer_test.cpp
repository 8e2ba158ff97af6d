#include "host/pacing/pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "machine/hardware.h"

namespace pacing {
namespace {

using std::chrono::duration;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

const Clock::time_point ORIGIN{std::chrono::hours(1000)};

double secondsAfter(Clock::time_point from, Clock::time_point to) { return duration<double>(to - from).count(); }

// Asked boundary by boundary for hours, as the host asks, the schedule is
// still exact: no rounding piles up.
TEST(ExactTiming, KeepsTheFrameRateWithoutDriftOverHours) {
  Pacer pacer(ORIGIN, 0);
  const uint64_t hour = uint64_t(std::llround(hw::FRAMES_PER_SECOND * 3600));
  Clock::time_point due{};
  for (uint64_t boundary = 1; boundary <= hour; ++boundary) due = pacer.due(boundary, ORIGIN);
  EXPECT_NEAR(secondsAfter(ORIGIN, due), double(hour) / hw::FRAMES_PER_SECOND, 1e-9);
  EXPECT_NEAR(secondsAfter(ORIGIN, due), 3600.0, 0.5 / hw::FRAMES_PER_SECOND);
  EXPECT_NEAR(secondsAfter(pacer.due(hour, due), pacer.due(hour + 1, due)), 1 / hw::FRAMES_PER_SECOND, 1e-9);
}

TEST(ExactTiming, StartsFromTheBoundaryItIsGiven) {
  Pacer pacer(ORIGIN, 500);
  EXPECT_EQ(pacer.due(500, ORIGIN), ORIGIN);
  EXPECT_NEAR(secondsAfter(ORIGIN, pacer.due(570, ORIGIN)), 70 / hw::FRAMES_PER_SECOND, 1e-9);
}

// A short stall is caught up: the boundaries stay where they were, in the past,
// so the host runs them without sleeping.
TEST(ExactTiming, CatchesUpAShortStall) {
  Pacer pacer(ORIGIN, 0);
  Clock::time_point on = pacer.due(100, ORIGIN);
  Clock::time_point late = on + Pacer::CATCH_UP_LIMIT - milliseconds(1);
  EXPECT_EQ(pacer.due(100, late), on);
  EXPECT_EQ(pacer.due(101, late), pacer.due(101, ORIGIN));
}

// A long one (the process was stopped) restarts the schedule from now rather
// than racing through every missed frame.
TEST(ExactTiming, StartsAgainAfterALongStall) {
  Pacer pacer(ORIGIN, 0);
  Clock::time_point late = pacer.due(100, ORIGIN) + std::chrono::seconds(30);
  EXPECT_EQ(pacer.due(100, late), late);
  EXPECT_NEAR(secondsAfter(late, pacer.due(101, late)), 1 / hw::FRAMES_PER_SECOND, 1e-9);
  EXPECT_NEAR(secondsAfter(late, pacer.due(100 + 7009, late)), 100.0, 0.5 / hw::FRAMES_PER_SECOND);
}

// Restarted for a boundary asked for ahead, the schedule still places the
// boundaries before it, in the past.
TEST(ExactTiming, PlacesBoundariesBeforeARestart) {
  Pacer pacer(ORIGIN, 0);
  Clock::time_point late = ORIGIN + std::chrono::seconds(30);
  EXPECT_EQ(pacer.due(1000, late), late);
  EXPECT_NEAR(secondsAfter(pacer.due(995, late), late), 5 / hw::FRAMES_PER_SECOND, 1e-9);
  EXPECT_EQ(pacer.reachedBy(late), 1000u);
}

// After an idle wait the host runs at once every frame whose end the wall
// clock has passed.
TEST(ExactTiming, TellsTheLastBoundaryTheWallClockHasReached) {
  Pacer pacer(ORIGIN, 10);
  EXPECT_EQ(pacer.reachedBy(ORIGIN - std::chrono::seconds(1)), 10u);
  EXPECT_EQ(pacer.reachedBy(ORIGIN), 10u);
  for (uint64_t boundary : {11u, 12u, 80u, 711u, 252323u}) {
    Clock::time_point due = pacer.due(boundary, ORIGIN);
    EXPECT_EQ(pacer.reachedBy(due), boundary);
    EXPECT_EQ(pacer.reachedBy(due - nanoseconds(1)), boundary - 1);
  }
}

// ---- the choice of timing ----------------------------------------------------

TEST(TimingChoice, TakesExactOrDisplayAndRefusesAnythingElse) {
  struct Case {
    const char* value;
    std::optional<TimingChoice> choice;
  };
  for (const Case& c : {Case{nullptr, TimingChoice::Default}, Case{"", TimingChoice::Default},
                        Case{"exact", TimingChoice::Exact}, Case{"display", TimingChoice::Display},
                        Case{"Display", std::nullopt}, Case{"vsync", std::nullopt}, Case{"exact ", std::nullopt}})
    EXPECT_EQ(timingChoice(c.value), c.choice) << (c.value ? c.value : "not set");
}

TEST(DisplayLock, ShowsEachFrameForTheRefreshesNearestTheMachinesRate) {
  struct Case {
    double refreshHz;
    std::optional<int> refreshesPerFrame;  // none: exact timing is kept
    double framesPerSecond;
  };
  for (const Case& c : {Case{60, 1, 60}, Case{59.94, 1, 59.94}, Case{75, 1, 75}, Case{120, 2, 60},
                        Case{144, 2, 72}, Case{165, 2, 82.5}, Case{240, 3, 80}, Case{50, 1, 50}, Case{70, 1, 70},
                        Case{90, 1, 90}, Case{100, std::nullopt, 0}, Case{48, std::nullopt, 0},
                        Case{30, std::nullopt, 0}, Case{0, std::nullopt, 0}, Case{1000, std::nullopt, 0}}) {
    SCOPED_TRACE(c.refreshHz);
    auto lock = displayLockFor(c.refreshHz);
    ASSERT_EQ(lock.has_value(), c.refreshesPerFrame.has_value());
    if (!lock) continue;
    EXPECT_EQ(lock->refreshesPerFrame, *c.refreshesPerFrame);
    EXPECT_NEAR(lock->framesPerSecond, c.framesPerSecond, 1e-9);
  }
}

TEST(DisplayLock, TakesAModeWithinHalfAHertzOfTheMachinesRate) {
  for (double hz : {70.0, 70.087, 70.5, 69.6}) EXPECT_TRUE(nearMachineRate(hz)) << hz;
  for (double hz : {60.0, 69.5, 71.0, 140.0, 0.0}) EXPECT_FALSE(nearMachineRate(hz)) << hz;
}

// ---- locked to the display, over simulated timelines -------------------------

// The times at which a host's presents return, one a refresh of a display
// whose period may change, with the scheduler's jitter on each, and some
// refreshes missed (the present returns a refresh late).
struct Timeline {
  double seconds = 10;
  double refreshHz = 60;
  double jitterMs = 0;
  std::vector<int> missed;            // refreshes whose present comes at the next one
  double changeAt = 0, changeHz = 0;  // the display's rate from then on
  std::vector<Time> presents() const {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-jitterMs, jitterMs);
    std::vector<Time> times;
    double at = 0;
    for (int refresh = 0; at < seconds; ++refresh) {
      bool skipped = std::find(missed.begin(), missed.end(), refresh) != missed.end();
      if (!skipped)
        times.push_back(ORIGIN + std::chrono::round<Clock::duration>(duration<double>(at + jitter(random) / 1000)));
      at += 1 / (changeHz && at >= changeAt ? changeHz : refreshHz);
    }
    return times;
  }
};

// Each emulated frame as the display showed it.
struct Shown {
  int presents = 0;
  Time first;
};

// A host presenting at every refresh and running the frames the pacer asks
// for between presents, as the window host does with presents that wait.
std::map<uint64_t, Shown> play(Pacer& pacer, const std::vector<Time>& presents) {
  std::map<uint64_t, Shown> frames;
  uint64_t boundary = 0;
  for (Time when : presents) {
    Shown& shown = frames[boundary];
    if (shown.presents++ == 0) shown.first = when;
    uint64_t run = pacer.refreshed(when, boundary);
    EXPECT_LE(run, 1u) << "frames skipped at " << secondsAfter(ORIGIN, when) << " s";
    boundary += run;
  }
  return frames;
}

// Frames a second between the first presents of frames `from` and `to`.
double rateBetween(const std::map<uint64_t, Shown>& frames, uint64_t from, uint64_t to) {
  return double(to - from) / secondsAfter(frames.at(from).first, frames.at(to).first);
}

// Every frame from `from` on but the one still on the display was shown
// exactly k times, and none was left out.
void expectEachShownKTimes(const std::map<uint64_t, Shown>& frames, int k, uint64_t from = 0) {
  ASSERT_GT(frames.size(), 2u);
  uint64_t last = frames.rbegin()->first;
  for (uint64_t boundary = from; boundary < last; ++boundary) {
    auto frame = frames.find(boundary);
    ASSERT_NE(frame, frames.end()) << "frame " << boundary << " was never shown";
    ASSERT_EQ(frame->second.presents, k) << "frame " << boundary;
  }
}

// ... and the frames kept to R / k within 0.1 %.
void expectLocked(const std::map<uint64_t, Shown>& frames, int k, double framesPerSecond, uint64_t from = 0) {
  ASSERT_NO_FATAL_FAILURE(expectEachShownKTimes(frames, k, from));
  EXPECT_NEAR(rateBetween(frames, from, frames.rbegin()->first), framesPerSecond, framesPerSecond * 0.001);
}

struct DisplayCase {
  double refreshHz;
  int k;
  double framesPerSecond;
};
const DisplayCase DISPLAYS[] = {{60, 1, 60},     {59.94, 1, 59.94}, {75, 1, 75},  {120, 2, 60},
                                {144, 2, 72},    {165, 2, 82.5},    {240, 3, 80}};

// Locked to `display` as the system gives its rate, in whole hertz (59.94 as
// 60), and presenting at its refreshes `jitterMs` early or late at most: each
// frame shows for the display's number of refreshes, and the lock holds.
Pacer expectLockedThroughout(const DisplayCase& display, double jitterMs) {
  Pacer pacer(ORIGIN, 0);
  pacer.lockToDisplay(std::round(display.refreshHz), 0, ORIGIN);
  Timeline timeline;
  timeline.refreshHz = display.refreshHz;
  timeline.jitterMs = jitterMs;
  expectLocked(play(pacer, timeline.presents()), display.k, display.framesPerSecond);
  EXPECT_TRUE(pacer.locked());
  return pacer;
}

// The presents' own times keep the frames to the display, whatever rate the
// system gave.
TEST(DisplayLockedTiming, ShowsEveryFrameForTheSameNumberOfRefreshes) {
  for (const DisplayCase& display : DISPLAYS) {
    SCOPED_TRACE(display.refreshHz);
    Pacer pacer = expectLockedThroughout(display, 0);
    EXPECT_NEAR(pacer.learnedRefreshHz(), display.refreshHz, display.refreshHz * 0.001);
  }
}

TEST(DisplayLockedTiming, KeepsToTheDisplayThroughTheSchedulersJitter) {
  for (const DisplayCase& display : DISPLAYS) {
    SCOPED_TRACE(display.refreshHz);
    expectLockedThroughout(display, 0.4);
  }
}

// A present that misses its refresh keeps its frame on the display one
// refresh longer: the frames after it come one refresh later, none skipped.
TEST(DisplayLockedTiming, AMissedRefreshDelaysTheNextFrameRatherThanSkippingOne) {
  for (const DisplayCase& display : DISPLAYS) {
    SCOPED_TRACE(display.refreshHz);
    Timeline steady, missing;
    steady.refreshHz = missing.refreshHz = display.refreshHz;
    missing.missed = {301};
    Pacer onTime(ORIGIN, 0), late(ORIGIN, 0);
    onTime.lockToDisplay(display.refreshHz, 0, ORIGIN);
    late.lockToDisplay(display.refreshHz, 0, ORIGIN);
    auto expected = play(onTime, steady.presents());
    auto shown = play(late, missing.presents());
    expectEachShownKTimes(shown, display.k);
    const Time missedAt = ORIGIN + std::chrono::round<Clock::duration>(duration<double>(301 / display.refreshHz));
    for (const auto& [boundary, frame] : shown) {
      if (!expected.count(boundary)) continue;
      double delay = secondsAfter(expected.at(boundary).first, frame.first);
      double wanted = expected.at(boundary).first < missedAt ? 0 : 1 / display.refreshHz;
      ASSERT_NEAR(delay, wanted, 1e-6) << "frame " << boundary;
    }
  }
}

// The window goes to another display: the system still gives the first
// one's rate, but from the presents the pacer learns the new one within half
// a second.
TEST(DisplayLockedTiming, FollowsARefreshRateThatChanges) {
  struct Change {
    DisplayCase before, after;
  };
  for (const Change& change : {Change{{60, 1, 60}, {144, 2, 72}}, Change{{144, 2, 72}, {59.94, 1, 59.94}},
                               Change{{75, 1, 75}, {240, 3, 80}}}) {
    SCOPED_TRACE(std::to_string(change.before.refreshHz) + " Hz to " + std::to_string(change.after.refreshHz));
    Pacer pacer(ORIGIN, 0);
    pacer.lockToDisplay(change.before.refreshHz, 0, ORIGIN);
    Timeline timeline;
    timeline.seconds = 15;
    timeline.refreshHz = change.before.refreshHz;
    timeline.changeAt = 5;
    timeline.changeHz = change.after.refreshHz;
    timeline.jitterMs = 0.3;
    auto frames = play(pacer, timeline.presents());
    const Time changed = ORIGIN + std::chrono::seconds(5), settled = changed + std::chrono::milliseconds(500);
    uint64_t firstAfter = 0;
    for (const auto& [boundary, frame] : frames) {
      if (frame.first < changed - std::chrono::milliseconds(50)) {
        ASSERT_EQ(frame.presents, change.before.k) << "frame " << boundary;
      }
      if (frame.first >= settled && !firstAfter) firstAfter = boundary;
    }
    ASSERT_GT(firstAfter, 0u);
    expectLocked(frames, change.after.k, change.after.framesPerSecond, firstAfter);
    EXPECT_EQ(frames.size(), frames.rbegin()->first + 1) << "a frame was never shown";
  }
}

// Where the system gives no rate, or a wrong one, one refresh a frame holds
// until the presents show the display's own.
TEST(DisplayLockedTiming, LearnsTheRateWhereTheSystemGivesNoneOrAWrongOne) {
  for (double nominal : {0.0, 60.0}) {
    SCOPED_TRACE(nominal);
    Pacer pacer(ORIGIN, 0);
    pacer.lockToDisplay(nominal, 0, ORIGIN);
    Timeline timeline;
    timeline.refreshHz = 144;
    auto frames = play(pacer, timeline.presents());
    EXPECT_TRUE(pacer.locked());
    EXPECT_EQ(pacer.refreshesPerFrame(), 2);
    expectLocked(frames, 2, 72, Pacer::LEARNING_INTERVALS);
  }
}

// Where the rate would fall outside 50..90 frames a second, or the presents
// show no display's rate at all, the pacer keeps exact timing.
TEST(DisplayLockedTiming, KeepsExactTimeWhereNoLockCanBeHad) {
  struct Case {
    const char* what;
    double nominalHz;
    std::function<Time(int)> present;  // the time of each present
  };
  std::mt19937 random(3);
  auto at = [](double seconds) { return ORIGIN + std::chrono::round<Clock::duration>(duration<double>(seconds)); };
  const Case cases[] = {
      {"a 100 Hz display the system names", 100, [&](int i) { return at(i / 100.0); }},
      {"a 100 Hz display learned", 0, [&](int i) { return at(i / 100.0); }},
      {"a 30 Hz display", 60, [&](int i) { return at(i / 30.0); }},
      {"presents that do not wait", 60, [&](int i) { return at(i * 0.0002); }},
      {"presents at no steady rate", 60,
       [&](int i) { return at(i * 0.016 + std::uniform_real_distribution<double>(0, 0.012)(random)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pacer pacer(ORIGIN, 0);
    pacer.lockToDisplay(c.nominalHz, 0, ORIGIN);
    uint64_t boundary = 0;
    for (int i = 0; i < 200 && pacer.locked(); ++i) boundary += pacer.refreshed(c.present(i), boundary);
    EXPECT_FALSE(pacer.locked());
    EXPECT_EQ(pacer.framesPerSecond(), hw::FRAMES_PER_SECOND);
  }
}

// Fallen back for presents at no steady rate (a busy start), the pacer tries
// the display again two seconds on, by itself, and then locks to it; where
// the display offers no lock (100 Hz) or the presents do not wait for it,
// it keeps exact time for good.
TEST(DisplayLockedTiming, TriesAgainAfterPresentsAtNoSteadyRateOnly) {
  struct Case {
    const char* what;
    std::function<Time(int)> present;  // the time of each present in the first second
    bool tried;
  };
  std::mt19937 random(5);
  auto at = [](double seconds) { return ORIGIN + std::chrono::round<Clock::duration>(duration<double>(seconds)); };
  const Case cases[] = {
      {"presents at no steady rate", [&](int i) { return at(i * 0.016 + std::uniform_real_distribution<double>(0, 0.012)(random)); }, true},
      {"a 100 Hz display", [&](int i) { return at(i / 100.0); }, false},
      {"presents that do not wait", [&](int i) { return at(i * 0.0002); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pacer pacer(ORIGIN, 0);
    pacer.lockToDisplay(60, 0, ORIGIN);
    uint64_t boundary = 0;
    Time when = ORIGIN;
    for (int i = 0; pacer.locked(); ++i) boundary += pacer.refreshed(when = c.present(i), boundary);
    // Then a steady 60 Hz display, told of at every refresh, as the hosts do.
    bool retried = false;
    for (Time refresh = when; refresh < when + std::chrono::seconds(6); refresh += std::chrono::microseconds(16667)) {
      retried = pacer.retryLock(boundary, refresh) || retried;
      EXPECT_FALSE(retried && refresh < when + Pacer::RELOCK_AFTER) << "tried again too soon";
      boundary += pacer.refreshed(refresh, boundary);
    }
    EXPECT_EQ(retried, c.tried);
    EXPECT_EQ(pacer.locked(), c.tried);
    if (c.tried) {
      EXPECT_NEAR(pacer.learnedRefreshHz(), 60, 0.1);
    }
  }
}

// While the program rests the host stops presenting and sleeps; the frames
// that the locked rate has passed are then run at once.
TEST(DisplayLockedTiming, ARestRunsTheFramesTheDisplaysRateHasPassed) {
  Pacer pacer(ORIGIN, 0);
  pacer.lockToDisplay(144, 0, ORIGIN);
  Time last{};
  uint64_t boundary = 0;
  for (int refresh = 0; refresh < 288; ++refresh) {
    last = ORIGIN + std::chrono::round<Clock::duration>(duration<double>(refresh / 144.0));
    boundary += pacer.refreshed(last, boundary);
  }
  ASSERT_EQ(boundary, 144u);
  // The host sleeps from its last present on, running no frames.
  const Time back = last + std::chrono::seconds(3);
  EXPECT_NEAR(double(pacer.reachedBy(back)), double(boundary + 3 * 72), 1.0);
  EXPECT_NEAR(secondsAfter(last, pacer.due(boundary + 72, last)), 1.0, 1.0 / 72);
  // Back from the rest at the boundary reached: its picture is shown twice
  // too, and the pause taught the pacer no rate.
  uint64_t resumed = pacer.reachedBy(back);
  EXPECT_EQ(pacer.refreshed(back, resumed), 0u);
  EXPECT_EQ(pacer.refreshed(back + milliseconds(7), resumed), 1u);
  EXPECT_TRUE(pacer.locked());
  EXPECT_NEAR(pacer.learnedRefreshHz(), 144, 0.2);
}

// ---- a host driven by the display's refreshes, in exact timing ----------------

// A web page's animation frames come at the display's rate; in exact timing
// each runs the frames whose time has come, so over ten seconds the machine
// keeps its own rate.
TEST(ExactTiming, RunsTheFramesTheClockHasPassedAtEachRefresh) {
  for (double refreshHz : {60.0, 144.0, 100.0}) {
    SCOPED_TRACE(refreshHz);
    Pacer pacer(ORIGIN, 0);
    Timeline timeline;
    timeline.refreshHz = refreshHz;
    timeline.jitterMs = 0.4;
    uint64_t boundary = 0;
    Time last{};
    for (Time when : timeline.presents()) {
      uint64_t run = pacer.refreshed(when, boundary);
      EXPECT_LE(run, 2u);
      boundary += run;
      last = when;
    }
    EXPECT_NEAR(double(boundary), secondsAfter(ORIGIN, last) * hw::FRAMES_PER_SECOND, 1.0);
  }
}

}  // namespace
}  // namespace pacing
