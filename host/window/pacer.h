// The wall-clock schedule of the emulated frames: frame boundaries fall at
// exactly hw::FRAMES_PER_SECOND from a fixed origin, so rounding never piles
// up into drift. When the host falls far behind (the process was stopped, the
// desktop stalled), the schedule starts again from now instead of racing
// through the missed frames.
#pragma once

#include <chrono>
#include <cstdint>

namespace window {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Behind by more than this, the schedule restarts; less is caught up by
  // running the next frames without sleeping.
  static constexpr Clock::duration CATCH_UP_LIMIT = std::chrono::milliseconds(100);

  // Frame boundary `originBoundary` (the start of that frame) is due at `origin`.
  explicit FramePacer(Clock::time_point origin, uint64_t originBoundary = 0);

  // When frame boundary `boundary` (the end of frame boundary - 1) is due,
  // given that it is `now`. Boundaries are asked for in increasing order.
  Clock::time_point due(uint64_t boundary, Clock::time_point now);

  // The last frame boundary whose time has come by `now` (the origin's at the
  // latest); the schedule is not restarted.
  uint64_t reachedBy(Clock::time_point now) const;

 private:
  Clock::time_point scheduled(uint64_t boundary) const;

  Clock::time_point origin_;
  uint64_t originBoundary_;
};

}  // namespace window
