#include "host/window/pacer.h"

#include "machine/hardware.h"

namespace window {

FramePacer::FramePacer(Clock::time_point origin, uint64_t originBoundary)
    : origin_(origin), originBoundary_(originBoundary) {}

FramePacer::Clock::time_point FramePacer::scheduled(uint64_t boundary) const {
  double frames = double(int64_t(boundary - originBoundary_));  // before the origin after a restart
  std::chrono::duration<double> sinceOrigin{frames / hw::FRAMES_PER_SECOND};
  return origin_ + std::chrono::round<Clock::duration>(sinceOrigin);
}

FramePacer::Clock::time_point FramePacer::due(uint64_t boundary, Clock::time_point now) {
  Clock::time_point when = scheduled(boundary);
  if (now - when > CATCH_UP_LIMIT) {
    origin_ = now;
    originBoundary_ = boundary;
    return now;
  }
  return when;
}

uint64_t FramePacer::reachedBy(Clock::time_point now) const {
  if (now <= origin_) return originBoundary_;
  double frames = std::chrono::duration<double>(now - origin_).count() * hw::FRAMES_PER_SECOND;
  uint64_t boundary = originBoundary_ + uint64_t(frames);
  while (boundary > originBoundary_ && scheduled(boundary) > now) --boundary;
  while (scheduled(boundary + 1) <= now) ++boundary;
  return boundary;
}

}  // namespace window
