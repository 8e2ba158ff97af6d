// An animated WebP read back frame by frame with libwebp's own decoder, as a
// viewer of the recording would show it.
#pragma once

#include <webp/demux.h>

#include <cstdint>
#include <string>

namespace capture_test {

struct AnimationInfo {
  unsigned width = 0, height = 0, frameCount = 0;
};

enum class Decoded { Whole, NotAnAnimatedWebp, FrameUndecodable };

// Calls `onFrame(end, rgba)` for each frame in turn: the time it ends, in
// milliseconds, and the whole canvas as it then shows, RGBA. Stops at the
// first frame that does not decode.
template <class OnFrame>
Decoded decodeAnimation(const std::string& bytes, OnFrame onFrame, AnimationInfo* info = nullptr) {
  WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return Decoded::NotAnAnimatedWebp;
  if (info) {
    WebPAnimInfo anim;
    WebPAnimDecoderGetInfo(decoder, &anim);
    *info = {anim.canvas_width, anim.canvas_height, anim.frame_count};
  }
  Decoded result = Decoded::Whole;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* rgba;
    int end;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &end)) {
      result = Decoded::FrameUndecodable;
      break;
    }
    onFrame(end, static_cast<const uint8_t*>(rgba));
  }
  WebPAnimDecoderDelete(decoder);
  return result;
}

}  // namespace capture_test
