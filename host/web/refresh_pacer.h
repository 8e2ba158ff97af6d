// The page's schedule of emulated frames, from the times of the browser's
// animation frames (requestAnimationFrame): on a display refreshing at R Hz
// every emulated frame is shown for the same k = max(1, round(R / 70.087))
// refreshes, and the stand-in PC runs at R / k frames a second. The page
// learns R from the callbacks' own timestamps, running a frame a callback
// until it knows it. Where R / k would fall outside 50..90 Hz, frames follow
// the wall clock at 70.087 a second instead.
#pragma once

#include <cstdint>
#include <deque>

namespace web {

class RefreshPacer {
 public:
  // Intervals looked at to learn the refresh, and how many are needed first.
  static constexpr unsigned INTERVALS_KEPT = 60;
  static constexpr unsigned INTERVALS_NEEDED = 8;
  // A gap this many refreshes long (a hidden tab, a stalled page) is no
  // refresh interval: the schedule starts again from the next callback.
  static constexpr double GAP_REFRESHES = 4;
  // Behind the wall clock by more than this, the exact schedule starts again
  // from now rather than racing through the missed frames.
  static constexpr double CATCH_UP_LIMIT_MS = 100;
  // An interval further than this share from the one learnt is not learnt;
  // more than INTERVALS_NEEDED such in a row are a display of another rate.
  static constexpr double CHANGED = 0.1;
  static constexpr double KEEP_WITHIN = 0.6;  // of a refresh a frame
  static constexpr double LOCKED_RATE_MIN = 50, LOCKED_RATE_MAX = 90;

  // A callback with the browser's timestamp `now` (milliseconds): how many
  // emulated frames begin at this refresh (0, 1, or a few while catching up
  // with the wall clock).
  unsigned refresh(double now);

  // The page was hidden or paused: the next callback starts the schedule
  // again, with no catching up.
  void pause();

  // The refresh interval learned so far (milliseconds), 0 while unknown.
  double refreshInterval() const;
  // Refreshes each emulated frame is shown for; 0 while following the wall clock.
  unsigned refreshesPerFrame() const { return locked_; }

 private:
  unsigned lockedRefresh();
  unsigned exactRefresh(double now);
  void learn(double interval);

  std::deque<double> intervals_;
  double last_ = -1;        // the previous callback's time, -1 after a pause
  unsigned unlike_ = 0;     // intervals in a row far from the one learnt
  unsigned locked_ = 0;     // k while display-locked
  unsigned shownFor_ = 0;   // refreshes the current frame has been shown
  bool started_ = false;    // the exact schedule's origin is set
  double origin_ = 0;       // the exact schedule: when its first frame began
  uint64_t frames_ = 0;     // frames begun since the exact origin was set
};

}  // namespace web
