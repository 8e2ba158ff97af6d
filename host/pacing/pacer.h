// When the real-time hosts run the stand-in PC's frames and when they show
// them, shared by the window, the terminal and the web page. A plain unit: it
// is told the times at which things really happened and answers with times
// and counts, so it is tested over simulated timelines.
//
// Two timings:
// - Exact: frame boundaries fall at exactly hw::FRAMES_PER_SECOND from a
//   fixed origin, so rounding never piles up into drift. A host sleeps until
//   each boundary is due (due()), or runs the frames the clock has passed
//   (reachedBy(), refreshed()).
// - Locked to the display: each frame is presented for exactly k refreshes of
//   a display refreshing at R Hz, k = max(1, round(R / 70.087)), so the stand-in
//   PC runs at R / k frames a second. The host presents at every refresh
//   (presents that wait for the display) and tells the pacer when each
//   present really happened; the pacer counts them, so the frames follow the
//   display however its rate was reported, and a missed refresh delays the
//   next frame rather than skipping one. The rate is learned from the
//   presents' times; where R / k falls outside 50..90 Hz, or the presents
//   show no rate at all, the pacer falls back to exact timing. Fallen back
//   because the first presents came at no steady rate (a page still
//   loading, a busy start), it tries to lock again a while later by itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pacing {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

// How QUORVIEW_TIMING asks for the timing.
enum class TimingChoice { Default, Exact, Display };

// The variable's value (null or empty: not set); nullopt for any other value
// than exact or display.
std::optional<TimingChoice> timingChoice(const char* value);

// The display lock for a display refreshing at `refreshHz`: refreshes per
// frame and the frames a second that gives; nullopt where that rate falls
// outside 50..90 Hz (or the refresh rate is none at all).
struct DisplayLock {
  int refreshesPerFrame = 1;
  double framesPerSecond = 0;
};
std::optional<DisplayLock> displayLockFor(double refreshHz);

// Whether a display mode refreshing at `refreshHz` is the machine's own rate
// (within half a hertz): shown at it, every frame is shown once, in time.
bool nearMachineRate(double refreshHz);

class Pacer {
 public:
  // Behind by more than this, the schedule restarts from now; less is caught
  // up by running the next frames without waiting.
  static constexpr Clock::duration CATCH_UP_LIMIT = std::chrono::milliseconds(100);
  // The presents a rate is learned from: the median of the last intervals.
  static constexpr int LEARNING_INTERVALS = 24;
  // After presents at no steady rate, how long exact timing holds before the
  // pacer tries the display again.
  static constexpr Clock::duration RELOCK_AFTER = std::chrono::seconds(2);

  // Exact timing, frame boundary `boundary` (the start of that frame) due at
  // `now`.
  Pacer(Time now, uint64_t boundary);

  // Locks the frames to the display, whose rate the system gives as
  // `nominalHz` (0 when it does not know; it is only a first guess). The
  // host is at `boundary` and presents at every refresh from now on, with
  // presents that wait for the display.
  void lockToDisplay(double nominalHz, uint64_t boundary, Time now);
  // Back to exact timing from `boundary` at `now`, for good.
  void keepExactTime(uint64_t boundary, Time now);
  // Locks to the display again, at `boundary` and `now`, where it fell back
  // for presents at no steady rate RELOCK_AFTER ago or more; says whether it
  // did (the host's presents are to wait for the display again). Hosts ask
  // at every boundary or refresh.
  bool retryLock(uint64_t boundary, Time now);

  bool locked() const { return locked_; }
  int refreshesPerFrame() const { return refreshesPerFrame_; }
  double framesPerSecond() const { return framesPerSecond_; }
  // The display's rate as learned from the presents (0 until it is).
  double learnedRefreshHz() const { return learnedHz_; }

  // A refresh came at `when` with the picture of frame boundary `boundary`
  // on the display (a present of it returned, or the browser began an
  // animation frame): how many emulated frames to run before the next
  // present. Locked, 1 at every k-th refresh of a picture and 0 before;
  // exact, as many as the clock has passed.
  uint64_t refreshed(Time when, uint64_t boundary);

  // When frame boundary `boundary` is due, given that it is `now`, on the
  // schedule in force (locked: at R / k from the last frame begun at a
  // refresh). Boundaries are asked for in increasing order; far behind, the
  // schedule restarts from now.
  Time due(uint64_t boundary, Time now);
  // The last frame boundary whose time has come by `now` on that schedule
  // (its origin's at the latest); the schedule is not restarted.
  uint64_t reachedBy(Time now) const;
  // When `boundary` falls on the schedule in force, as it stands.
  Time scheduled(uint64_t boundary) const;

 private:
  void restartAt(uint64_t boundary, Time now);
  void learnInterval(Clock::duration interval, uint64_t boundary, Time now);

  // The schedule: `originBoundary_` due at `origin_`, framesPerSecond_ on.
  Time origin_;
  uint64_t originBoundary_ = 0;
  double framesPerSecond_ = 0;

  bool locked_ = false;
  double nominalHz_ = 0;        // the rate the system gave when locking was asked for
  std::optional<Time> retryAt_;  // when to try to lock again, after presents at no steady rate
  int refreshesPerFrame_ = 1;
  double learnedHz_ = 0;
  std::optional<Time> lastRefresh_;
  uint64_t shownBoundary_ = 0;  // the picture the refreshes count for
  int refreshesShown_ = 0;      // how many refreshes it has been presented at
  Clock::duration intervals_[LEARNING_INTERVALS]{};
  int intervalCount_ = 0, nextInterval_ = 0;
};

}  // namespace pacing
