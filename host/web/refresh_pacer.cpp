#include "host/web/refresh_pacer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "machine/hardware.h"

namespace web {

// The mean of the intervals kept: their jitter cancels out, as the sum is
// the time from the first to the last.
double RefreshPacer::refreshInterval() const {
  if (intervals_.size() < INTERVALS_NEEDED) return 0;
  return std::accumulate(intervals_.begin(), intervals_.end(), 0.0) / double(intervals_.size());
}

void RefreshPacer::pause() {
  last_ = -1;
  started_ = false;
  shownFor_ = 0;
}

// An interval far from the one learnt is not learnt: a missed refresh (the
// page was slow) delays the next frame rather than making the refresh seem
// slower. A run of them starts the learning again: the page went to a
// display of another rate.
void RefreshPacer::learn(double interval) {
  double known = refreshInterval();
  bool unlike = known > 0 && std::abs(interval - known) > CHANGED * known;
  unlike_ = unlike ? unlike_ + 1 : 0;
  if (unlike_ > INTERVALS_NEEDED) {
    intervals_.clear();
    unlike_ = 0;
  } else if (unlike) {
    return;
  }
  intervals_.push_back(interval);
  if (intervals_.size() > INTERVALS_KEPT) intervals_.pop_front();
}

unsigned RefreshPacer::refresh(double now) {
  bool resumed = last_ < 0;
  if (!resumed) {
    double interval = now - last_;
    double known = refreshInterval();
    if (known > 0 && interval > GAP_REFRESHES * known) {
      resumed = true;
      started_ = false;
    } else if (interval > 0) {
      learn(interval);
    }
  }
  last_ = now;

  double interval = refreshInterval();
  unsigned k = 0;
  if (interval > 0) {
    // Refreshes a frame, kept while the display stays near it: a rate near
    // the middle between two (240 Hz: 3.42) does not make it change.
    double perFrame = 1000 / interval / hw::FRAMES_PER_SECOND;
    k = locked_ && std::abs(perFrame - locked_) < KEEP_WITHIN ? locked_
                                                               : std::max(1u, unsigned(std::lround(perFrame)));
    double paced = 1000 / interval / k;
    if (paced < LOCKED_RATE_MIN || paced > LOCKED_RATE_MAX) k = 0;
  }
  if (k != locked_) {
    locked_ = k;
    shownFor_ = 0;
    started_ = false;
  }
  if (resumed) shownFor_ = 0;
  if (interval == 0) return 1;  // still learning: a frame a callback, as the first ones come unevenly
  return locked_ ? lockedRefresh() : exactRefresh(now);
}

// A new frame every k-th refresh.
unsigned RefreshPacer::lockedRefresh() {
  if (shownFor_ == 0 || shownFor_ >= locked_) {
    shownFor_ = 1;
    return 1;
  }
  ++shownFor_;
  return 0;
}

// Frame boundaries at exactly 70.087 a second from a fixed origin, so that
// rounding never adds up to drift.
unsigned RefreshPacer::exactRefresh(double now) {
  if (!started_ || now - (origin_ + double(frames_) * 1000 / hw::FRAMES_PER_SECOND) > CATCH_UP_LIMIT_MS) {
    started_ = true;
    origin_ = now;
    frames_ = 1;
    return 1;
  }
  uint64_t due = uint64_t(std::floor((now - origin_) * hw::FRAMES_PER_SECOND / 1000)) + 1;
  if (due <= frames_) return 0;
  unsigned begun = unsigned(due - frames_);
  frames_ = due;
  return begun;
}

}  // namespace web
