// How far a long run has gone, on one line of a terminal kept up to date:
// the frames done, the frames a second, the outputs' size so far. A short run
// shows nothing; the line is taken away once the run is over, so what is
// said after it starts on a clean line.
#pragma once

#include <chrono>
#include <cstdio>

#include "host/capture/recorder.h"

namespace capture {

class ProgressLine {
 public:
  explicit ProgressLine(std::FILE* terminal);
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void update(const Progress& progress);
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* terminal_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point shown_{};  // when the line was last written
  bool showing_ = false;
};

}  // namespace capture
