// An H.264 video in an MP4 file of consecutive frames of the stand-in PC,
// through FFmpeg's libraries, written as it goes in memory that does not
// grow with its length.
//
// - Time: the stream's time base is the frame period itself (900 x 449 dots
//   of the 28.322 MHz dot clock), so frame k is shown at exactly k periods
//   and 70.087 frames a second never drift. A frame whose picture did not
//   change is not encoded: the frame before lasts one frame longer.
// - Shape: the 720x400 picture is encoded doubled, 1440x800, with a sample
//   aspect ratio of 20:27, so players show it at the 4:3 of a VGA monitor.
// - Colour: H.264 as browsers play it keeps one colour for each 2x2 block of
//   pixels (4:2:0); doubled, each dot of the VGA is such a block and keeps
//   its own colour. BT.709 limited range, said so in the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "files/output_file.h"
#include "host/capture/recording.h"
#include "machine/machine.h"

namespace capture {

class Mp4Recording final : public Recording {
 public:
  // Writes into `output`, which must outlive the recording; throws
  // std::runtime_error when FFmpeg cannot make the video.
  explicit Mp4Recording(files::OutputFile& output);
  ~Mp4Recording() override;

  void add(const pc::Picture& picture) override;
  uint64_t frames() const override { return frames_; }
  uint64_t bytesWritten() const override;
  void finish() override;

 private:
  struct Codec;

  void encode(const pc::Picture& picture, uint64_t frame);

  std::unique_ptr<Codec> codec_;
  uint64_t frames_ = 0;
  uint64_t lastEncoded_ = 0;              // the frame the video shows last, so far
  std::vector<uint64_t> encodedChanges_;  // the picture's line counts when it was last encoded
};

}  // namespace capture
