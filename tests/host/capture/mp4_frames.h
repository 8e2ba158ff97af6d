// An MP4 recording read back with FFmpeg's own demuxer and H.264 decoder, as
// a player would show it: each frame's time and its picture as RGB, at the
// VGA's 720x400 (each 2x2 block of the doubled video averaged back into the
// dot it was made from).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace capture_test {

struct VideoInfo {
  std::string codec;
  int width = 0, height = 0;
  AVRational sampleAspect{0, 1}, timeBase{0, 1};
  int64_t duration = 0;  // in the time base
  AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
};

struct VideoFrame {
  int64_t pts = 0;           // in the time base
  std::vector<uint8_t> rgb;  // 720x400, three bytes a dot
};

// Calls onFrame(const VideoFrame&) for each decoded frame in the order shown.
// Returns an empty string, or what went wrong.
template <class OnFrame>
std::string decodeVideo(const std::string& path, OnFrame onFrame, VideoInfo* info = nullptr) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return "not a file FFmpeg can open";
  std::string error;
  AVCodecContext* decoder = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* converter = nullptr;
  std::vector<uint8_t> full;
  int index = -1;
  auto emit = [&]() {
    int width = frame->width, height = frame->height;
    if (!converter) {
      converter = sws_getContext(width, height, AVPixelFormat(frame->format), width, height, AV_PIX_FMT_RGB24,
                                 SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
      const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
      sws_setColorspaceDetails(converter, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
      full.resize(size_t(width) * height * 3);
    }
    uint8_t* destination[1] = {full.data()};
    int stride[1] = {width * 3};
    sws_scale(converter, frame->data, frame->linesize, 0, height, destination, stride);
    VideoFrame shown;
    shown.pts = frame->pts;
    int w = width / 2, h = height / 2;
    shown.rgb.resize(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          auto at = [&](int dx, int dy) { return int(full[(size_t(2 * y + dy) * width + 2 * x + dx) * 3 + c]); };
          shown.rgb[(size_t(y) * w + x) * 3 + c] = uint8_t((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
        }
      }
    }
    onFrame(shown);
  };
  auto receive = [&]() {
    while (avcodec_receive_frame(decoder, frame) == 0) emit();
  };
  if (avformat_find_stream_info(format, nullptr) < 0) {
    error = "no stream information";
  } else if ((index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)) < 0) {
    error = "no video stream";
  } else {
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    if (!codec || avcodec_open2(decoder, codec, nullptr) < 0) error = "no decoder for the video";
    if (info) {
      *info = {avcodec_get_name(stream->codecpar->codec_id), stream->codecpar->width, stream->codecpar->height,
               stream->sample_aspect_ratio, stream->time_base, stream->duration, stream->codecpar->color_space,
               stream->codecpar->color_range};
    }
    while (error.empty() && av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index && avcodec_send_packet(decoder, packet) < 0) error = "a packet does not decode";
      av_packet_unref(packet);
      if (error.empty()) receive();
    }
    if (error.empty()) {
      avcodec_send_packet(decoder, nullptr);
      receive();
    }
  }
  sws_freeContext(converter);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return error;
}

}  // namespace capture_test
