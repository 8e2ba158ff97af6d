// An animated lossless WebP of consecutive frames of the stand-in PC, written
// as it goes: memory stays the same however long the recording. A frame whose
// picture is unchanged only lengthens the frame before it; a changed one is
// encoded as the rectangle of pixels that changed, placed over the canvas.
// Frame k is shown from round(k * 1000 / fps) milliseconds on, so the rounding
// never accumulates. The frames are encoded by libwebp on worker threads and
// written in order; the file is the same whatever the number of threads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "files/output_file.h"
#include "host/capture/recording.h"
#include "host/capture/seekable_stream.h"
#include "machine/machine.h"

namespace capture {

class WebpRecording final : public Recording {
 public:
  // Writes into `output`, which must outlive the recording.
  WebpRecording(files::OutputFile& output, double framesPerSecond);
  ~WebpRecording() override;
  WebpRecording(const WebpRecording&) = delete;
  WebpRecording& operator=(const WebpRecording&) = delete;

  void add(const pc::Picture& picture) override;
  uint64_t frames() const override { return frames_; }
  uint64_t bytesWritten() const override { return written_; }
  void finish() override;

 private:
  struct Encoder;
  struct Rectangle;
  struct Frame;

  std::optional<Rectangle> takeChanges(const pc::Picture& picture);
  std::shared_ptr<Frame> freshFrame();
  void writeHeader();
  void writeFinished(bool all);
  uint32_t timestamp(uint64_t frame) const;

  files::OutputFile& output_;
  SeekableStream stream_;
  std::FILE* file_;  // the stream's
  uint64_t written_ = 0;  // bytes of the file so far
  double framesPerSecond_;
  uint64_t frames_ = 0;
  std::vector<uint32_t> canvas_;        // what the animation shows after the frames added
  std::vector<uint64_t> canvasChanges_; // the picture's line counts when the canvas took them
  std::unique_ptr<Encoder> encoder_;
};

}  // namespace capture
