#include "host/capture/progress_line.h"

namespace capture {
namespace {

// A run that ends within this time shows no line at all.
constexpr auto FIRST_SHOWN_AFTER = std::chrono::milliseconds(250);
constexpr auto SHOWN_EVERY = std::chrono::milliseconds(100);
constexpr const char* BACK_TO_START_AND_ERASE = "\r\x1b[K";

}  // namespace

ProgressLine::ProgressLine(std::FILE* terminal) : terminal_(terminal) {}

void ProgressLine::update(const Progress& progress) {
  Clock::time_point now = Clock::now();
  if (now - start_ < FIRST_SHOWN_AFTER || (showing_ && now - shown_ < SHOWN_EVERY)) return;
  double seconds = std::chrono::duration<double>(now - start_).count();
  std::fprintf(terminal_, "%squorview-capture: frame %llu, %.0f frames/s, %.1f MB written", BACK_TO_START_AND_ERASE,
               static_cast<unsigned long long>(progress.frames), double(progress.frames) / seconds,
               double(progress.bytesWritten) / 1e6);
  std::fflush(terminal_);
  shown_ = now;
  showing_ = true;
}

void ProgressLine::clear() {
  if (!showing_) return;
  std::fputs(BACK_TO_START_AND_ERASE, terminal_);
  std::fflush(terminal_);
  showing_ = false;
}

}  // namespace capture
