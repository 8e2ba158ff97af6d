#include "host/pacing/pacer.h"

#include <algorithm>
#include <cmath>

#include "machine/hardware.h"

namespace pacing {
namespace {

constexpr double MODE_TOLERANCE_HZ = 0.5;
constexpr double SLOWEST_LOCKED_RATE = 50, FASTEST_LOCKED_RATE = 90;
// Presents returning faster than this do not wait for any display.
constexpr double FASTEST_DISPLAY_HZ = 500;
// A gap this long between two presents is a pause (an idle wait, a stall),
// not a refresh interval.
constexpr Clock::duration LONGEST_REFRESH_INTERVAL = std::chrono::milliseconds(50);
// A display's refreshes are regular: of the intervals learned from, at
// least three in four lie this close to their median.
constexpr double REGULARITY = 0.25;
// Refreshes a frame stay as they are while the rate is this close to them
// (in frames of the machine's own rate; a half would flip at the middle).
constexpr double COUNT_HYSTERESIS = 0.6;

}  // namespace

std::optional<TimingChoice> timingChoice(const char* value) {
  std::string_view chosen = value ? value : "";
  if (chosen.empty()) return TimingChoice::Default;
  if (chosen == "exact") return TimingChoice::Exact;
  if (chosen == "display") return TimingChoice::Display;
  return std::nullopt;
}

std::optional<DisplayLock> displayLockFor(double refreshHz) {
  if (!(refreshHz > 0 && refreshHz <= FASTEST_DISPLAY_HZ)) return std::nullopt;
  int refreshes = std::max(1, int(std::lround(refreshHz / hw::FRAMES_PER_SECOND)));
  double rate = refreshHz / refreshes;
  if (rate < SLOWEST_LOCKED_RATE || rate > FASTEST_LOCKED_RATE) return std::nullopt;
  return DisplayLock{refreshes, rate};
}

bool nearMachineRate(double refreshHz) { return std::abs(refreshHz - hw::FRAMES_PER_SECOND) <= MODE_TOLERANCE_HZ; }

Pacer::Pacer(Time now, uint64_t boundary) { keepExactTime(boundary, now); }

void Pacer::keepExactTime(uint64_t boundary, Time now) {
  locked_ = false;
  retryAt_.reset();
  refreshesPerFrame_ = 1;
  framesPerSecond_ = hw::FRAMES_PER_SECOND;
  lastRefresh_.reset();
  restartAt(boundary, now);
}

void Pacer::lockToDisplay(double nominalHz, uint64_t boundary, Time now) {
  keepExactTime(boundary, now);
  nominalHz_ = nominalHz;
  learnedHz_ = 0;
  intervalCount_ = nextInterval_ = 0;
  if (nominalHz > 0) {
    auto lock = displayLockFor(nominalHz);
    if (!lock) return;
    refreshesPerFrame_ = lock->refreshesPerFrame;
    framesPerSecond_ = lock->framesPerSecond;
  }
  locked_ = true;
  shownBoundary_ = boundary;
  refreshesShown_ = 0;
}

bool Pacer::retryLock(uint64_t boundary, Time now) {
  if (!retryAt_ || now < *retryAt_) return false;
  lockToDisplay(nominalHz_, boundary, now);
  return true;
}

uint64_t Pacer::refreshed(Time when, uint64_t boundary) {
  if (locked_ && lastRefresh_) learnInterval(when - *lastRefresh_, boundary, when);
  lastRefresh_ = when;
  if (!locked_) {
    due(boundary, when);
    uint64_t reached = reachedBy(when);
    return reached > boundary ? reached - boundary : 0;
  }
  if (boundary != shownBoundary_) {
    shownBoundary_ = boundary;
    refreshesShown_ = 0;
  }
  if (++refreshesShown_ < refreshesPerFrame_) return 0;
  // The next frame is run now and shown from the next refresh.
  origin_ = when;
  originBoundary_ = boundary + 1;
  return 1;
}

// The rate comes from the last intervals: the mean of those near their
// median (a missed refresh is not a refresh interval). While there are too
// few, the system's rate (or one refresh a frame) holds. Once learned, the
// rate changes only for another steady one (the window went to another
// display), and the refreshes a frame only for a rate clearly nearer
// another count, so a display near the middle of two does not flip.
void Pacer::learnInterval(Clock::duration interval, uint64_t boundary, Time now) {
  if (interval > LONGEST_REFRESH_INTERVAL || interval < Clock::duration::zero()) return;
  intervals_[nextInterval_] = interval;
  nextInterval_ = (nextInterval_ + 1) % LEARNING_INTERVALS;
  intervalCount_ = std::min(intervalCount_ + 1, LEARNING_INTERVALS);
  if (intervalCount_ < LEARNING_INTERVALS) return;
  Clock::duration sorted[LEARNING_INTERVALS];
  std::copy(std::begin(intervals_), std::end(intervals_), sorted);
  std::nth_element(sorted, sorted + LEARNING_INTERVALS / 2, sorted + LEARNING_INTERVALS);
  double median = std::chrono::duration<double>(sorted[LEARNING_INTERVALS / 2]).count();
  int regular = 0;
  double sum = 0;
  for (Clock::duration each : intervals_) {
    double seconds = std::chrono::duration<double>(each).count();
    if (std::abs(seconds - median) > REGULARITY * median) continue;
    ++regular;
    sum += seconds;
  }
  bool steady = regular * 4 >= LEARNING_INTERVALS * 3;
  double refreshHz = median > 0 ? regular / sum : FASTEST_DISPLAY_HZ * 2;
  bool waits = refreshHz <= FASTEST_DISPLAY_HZ;
  if (!waits || (!steady && learnedHz_ == 0)) {
    keepExactTime(boundary, now);
    if (waits) retryAt_ = now + RELOCK_AFTER;
    return;
  }
  if (!steady) return;
  auto lock = displayLockFor(refreshHz);
  if (!lock) {
    keepExactTime(boundary, now);
    return;
  }
  learnedHz_ = refreshHz;
  double kept = refreshHz / refreshesPerFrame_;
  bool keep = std::abs(refreshHz / hw::FRAMES_PER_SECOND - refreshesPerFrame_) < COUNT_HYSTERESIS &&
              kept >= SLOWEST_LOCKED_RATE && kept <= FASTEST_LOCKED_RATE;
  if (!keep) refreshesPerFrame_ = lock->refreshesPerFrame;
  framesPerSecond_ = refreshHz / refreshesPerFrame_;
}

void Pacer::restartAt(uint64_t boundary, Time now) {
  origin_ = now;
  originBoundary_ = boundary;
}

Time Pacer::scheduled(uint64_t boundary) const {
  double frames = double(int64_t(boundary - originBoundary_));  // before the origin after a restart
  std::chrono::duration<double> sinceOrigin{frames / framesPerSecond_};
  return origin_ + std::chrono::round<Clock::duration>(sinceOrigin);
}

Time Pacer::due(uint64_t boundary, Time now) {
  Time when = scheduled(boundary);
  if (now - when > CATCH_UP_LIMIT) {
    restartAt(boundary, now);
    return now;
  }
  return when;
}

uint64_t Pacer::reachedBy(Time now) const {
  if (now <= origin_) return originBoundary_;
  double frames = std::chrono::duration<double>(now - origin_).count() * framesPerSecond_;
  uint64_t boundary = originBoundary_ + uint64_t(frames);
  while (boundary > originBoundary_ && scheduled(boundary) > now) --boundary;
  while (scheduled(boundary + 1) <= now) ++boundary;
  return boundary;
}

}  // namespace pacing
