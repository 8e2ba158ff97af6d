#include "host/capture/webp.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace capture {
namespace {

constexpr uint32_t OPAQUE = 0xFF000000;

WebPConfig encoderConfig() {
  WebPConfig config;
  if (!WebPConfigInit(&config)) throw std::runtime_error("the WebP library does not match its header");
  config.lossless = 1;  // text-mode pictures: flat areas of few colours, sharp edges
  return config;
}

}  // namespace

WebpAnimation::WebpAnimation(double framesPerSecond) : framesPerSecond_(framesPerSecond) {
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) {
    throw std::runtime_error("the WebP library does not match its header");
  }
  encoder_ = WebPAnimEncoderNew(pc::Picture::WIDTH, pc::Picture::HEIGHT, &options);
  if (!encoder_) throw std::runtime_error("cannot start a WebP animation");
}

WebpAnimation::~WebpAnimation() { WebPAnimEncoderDelete(encoder_); }

int WebpAnimation::timestamp(uint64_t frame) const {
  return int(std::llround(double(frame) * 1000.0 / framesPerSecond_));
}

void WebpAnimation::add(const pc::Picture& picture) {
  WebPPicture frame;
  if (!WebPPictureInit(&frame)) throw std::runtime_error("the WebP library does not match its header");
  frame.use_argb = 1;
  frame.width = pc::Picture::WIDTH;
  frame.height = pc::Picture::HEIGHT;
  if (!WebPPictureAlloc(&frame)) throw std::runtime_error("out of memory for a WebP frame");
  for (unsigned y = 0; y < pc::Picture::HEIGHT; ++y) {
    const uint32_t* from = &picture.pixels[size_t(y) * pc::Picture::WIDTH];
    uint32_t* to = frame.argb + size_t(y) * frame.argb_stride;
    for (unsigned x = 0; x < pc::Picture::WIDTH; ++x) to[x] = from[x] | OPAQUE;
  }
  WebPConfig config = encoderConfig();
  bool added = WebPAnimEncoderAdd(encoder_, &frame, timestamp(frames_), &config);
  WebPPictureFree(&frame);
  if (!added) {
    throw std::runtime_error(std::string("cannot add a WebP frame: ") + WebPAnimEncoderGetError(encoder_));
  }
  ++frames_;
}

std::vector<uint8_t> WebpAnimation::finish() {
  if (!WebPAnimEncoderAdd(encoder_, nullptr, timestamp(frames_), nullptr)) {
    throw std::runtime_error(std::string("cannot end the WebP animation: ") + WebPAnimEncoderGetError(encoder_));
  }
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder_, &data)) {
    throw std::runtime_error(std::string("cannot assemble the WebP animation: ") +
                             WebPAnimEncoderGetError(encoder_));
  }
  std::vector<uint8_t> bytes(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  return bytes;
}

}  // namespace capture
