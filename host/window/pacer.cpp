#include "host/window/pacer.h"

#include "machine/hardware.h"

namespace window {

FramePacer::FramePacer(Clock::time_point origin, uint64_t originBoundary)
    : origin_(origin), originBoundary_(originBoundary) {}

FramePacer::Clock::time_point FramePacer::due(uint64_t boundary, Clock::time_point now) {
  std::chrono::duration<double> sinceOrigin{double(boundary - originBoundary_) / hw::FRAMES_PER_SECOND};
  Clock::time_point when = origin_ + std::chrono::round<Clock::duration>(sinceOrigin);
  if (now - when > CATCH_UP_LIMIT) {
    origin_ = now;
    originBoundary_ = boundary;
    return now;
  }
  return when;
}

}  // namespace window
