// An animated WebP of consecutive frames of the stand-in PC, lossless, that
// keeps the display's frame rate: frame k is shown from round(k * 1000 / fps)
// milliseconds on, so the rounding never accumulates.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/machine.h"

struct WebPAnimEncoder;

namespace capture {

class WebpAnimation {
 public:
  explicit WebpAnimation(double framesPerSecond);
  ~WebpAnimation();
  WebpAnimation(const WebpAnimation&) = delete;
  WebpAnimation& operator=(const WebpAnimation&) = delete;

  void add(const pc::Picture& picture);  // the next frame; throws std::runtime_error
  uint64_t frames() const { return frames_; }
  // The file's bytes, once every frame is added; throws std::runtime_error.
  std::vector<uint8_t> finish();

 private:
  int timestamp(uint64_t frame) const;

  double framesPerSecond_;
  uint64_t frames_ = 0;
  WebPAnimEncoder* encoder_ = nullptr;
};

}  // namespace capture
