#include "host/web/refresh_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "machine/hardware.h"

namespace web {
namespace {

// Callbacks of a display at `hertz`, their timestamps jittered by up to
// `jitter` milliseconds either way (the same jitter every run), from `from`.
std::vector<double> refreshes(double hertz, double seconds, double jitter = 0.3, double from = 1000) {
  std::vector<double> times;
  uint32_t seed = 12345;
  double interval = 1000 / hertz;
  for (int i = 0; i < int(seconds * hertz); ++i) {
    seed = seed * 1103515245 + 12345;
    double offset = (double(seed >> 16 & 0x7FFF) / 0x7FFF * 2 - 1) * jitter;
    times.push_back(from + i * interval + offset);
  }
  return times;
}

// The frames each callback begins.
std::vector<unsigned> run(RefreshPacer& pacer, const std::vector<double>& times) {
  std::vector<unsigned> begun;
  for (double t : times) begun.push_back(pacer.refresh(t));
  return begun;
}

// From the first frame begun after `settled` callbacks, every frame is shown
// for exactly k callbacks: one begins at every k-th callback, none between.
void expectEveryFrameShownFor(unsigned k, const std::vector<unsigned>& begun, size_t settled) {
  size_t first = settled;
  while (first < begun.size() && begun[first] == 0) ++first;
  ASSERT_LT(first, begun.size());
  for (size_t i = first; i < begun.size(); ++i)
    ASSERT_EQ(begun[i], (i - first) % k == 0 ? 1u : 0u) << "callback " << i;
}

struct RateCase {
  double hertz;
  unsigned k;  // refreshes each frame is shown for
};

TEST(RefreshPacer, ShowsEveryFrameForTheSameWholeNumberOfRefreshes) {
  const RateCase cases[] = {{60, 1}, {59.94, 1}, {75, 1}, {120, 2}, {144, 2}, {165, 2}, {240, 3}};
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.hertz);
    RefreshPacer pacer;
    auto times = refreshes(c.hertz, 10);
    auto begun = run(pacer, times);
    EXPECT_EQ(pacer.refreshesPerFrame(), c.k);
    EXPECT_NEAR(pacer.refreshInterval(), 1000 / c.hertz, 0.35);
    size_t settled = RefreshPacer::INTERVALS_NEEDED + 1;
    expectEveryFrameShownFor(c.k, begun, settled);
    // The stand-in PC runs at R / k frames a second.
    unsigned frames = 0;
    for (size_t i = settled; i < begun.size(); ++i) frames += begun[i];
    double seconds = (times.back() - times[settled]) / 1000;
    EXPECT_NEAR(frames / seconds, c.hertz / c.k, c.hertz / c.k * 0.001 + 1 / seconds);
  }
}

// Displays whose R / k falls outside 50..90 frames a second run by the wall
// clock at 70.087 a second, once the page knows its display (a frame a
// callback until then).
TEST(RefreshPacer, FollowsTheWallClockWhereNoWholeNumberOfRefreshesFits) {
  for (double hertz : {30.0, 100.0, 48.0}) {
    SCOPED_TRACE(hertz);
    RefreshPacer pacer;
    auto times = refreshes(hertz, 10);
    auto begun = run(pacer, times);
    EXPECT_EQ(pacer.refreshesPerFrame(), 0u);
    size_t learnt = RefreshPacer::INTERVALS_NEEDED;
    for (size_t i = 0; i < learnt; ++i) EXPECT_EQ(begun[i], 1u);
    unsigned frames = 0;
    for (size_t i = learnt; i < begun.size(); ++i) frames += begun[i];
    double seconds = (times.back() - times[learnt - 1]) / 1000;
    EXPECT_NEAR(frames / seconds, hw::FRAMES_PER_SECOND, 0.5);
  }
}

// A refresh the page missed (it was slow once) delays the next frame: no
// callback begins two frames, and the refresh is not taken to have slowed.
TEST(RefreshPacer, DelaysTheNextFrameAfterAMissedRefresh) {
  RefreshPacer pacer;
  auto times = refreshes(120, 3);
  times.erase(times.begin() + 200);
  auto begun = run(pacer, times);
  for (unsigned b : begun) EXPECT_LE(b, 1u);
  EXPECT_EQ(pacer.refreshesPerFrame(), 2u);
  expectEveryFrameShownFor(2, begun, RefreshPacer::INTERVALS_NEEDED + 1);
}

// The window moved to a display of another rate: within a second the frames
// follow the new one.
TEST(RefreshPacer, FollowsAChangeOfDisplay) {
  RefreshPacer pacer;
  auto first = refreshes(60, 5);
  auto second = refreshes(144, 5, 0.3, first.back() + 1000 / 144.0);
  run(pacer, first);
  EXPECT_EQ(pacer.refreshesPerFrame(), 1u);
  auto begun = run(pacer, second);
  EXPECT_EQ(pacer.refreshesPerFrame(), 2u);
  expectEveryFrameShownFor(2, begun, 144);
}

// Back from a hidden tab (no callbacks for seconds), the program goes on from
// where it stood, with no burst of catching up: display-locked one frame a
// refresh, by the wall clock as many as the time since it came back.
TEST(RefreshPacer, GoesOnWithoutCatchingUpAfterAPause) {
  for (double hertz : {60.0, 30.0}) {
    SCOPED_TRACE(hertz);
    auto before = refreshes(hertz, 2);
    auto after = refreshes(hertz, 2, 0.3, before.back() + 5000);
    double seconds = (after.back() - after.front()) / 1000;
    double most = hertz == 60 ? double(after.size()) : seconds * hw::FRAMES_PER_SECOND + 2;
    RefreshPacer paused, stalled;  // told of the pause, or finding the gap itself
    for (RefreshPacer* pacer : {&paused, &stalled}) {
      run(*pacer, before);
      if (pacer == &paused) pacer->pause();
      auto begun = run(*pacer, after);
      unsigned frames = 0;
      for (unsigned b : begun) frames += b;
      EXPECT_EQ(begun.front(), 1u);
      EXPECT_LE(frames, most);
      EXPECT_GE(frames, most - 3);
    }
  }
}

}  // namespace
}  // namespace web
