#include "host/capture/mp4.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "host/capture/seekable_stream.h"
#include "machine/hardware.h"

namespace capture {
namespace {

constexpr int W = int(pc::Picture::WIDTH), H = int(pc::Picture::HEIGHT);
constexpr int VIDEO_WIDTH = 2 * W, VIDEO_HEIGHT = 2 * H;
// Square dots on a 4:3 screen: 720x400 shown as 720x540, each dot 27/20
// times as tall as it is wide.
constexpr AVRational SAMPLE_ASPECT = {20, 27};
constexpr const char* ENCODER = "libx264";
// x264's quality scale: lower is closer to the pictures. At 14 the decoded
// frames differ from the recorder's pictures by well under one step of 255
// on average (the tests measure it), and flat text-mode art costs little.
constexpr const char* QUALITY = "14";
constexpr const char* SPEED = "superfast";
// A key frame every ten seconds or so, to seek by.
constexpr int FRAMES_BETWEEN_KEY_FRAMES = 700;
constexpr int IO_BUFFER_BYTES = 1 << 16;
// x264 encodes a frame a thread; each holds its frames at 1440x800, and
// beyond eight they cost memory (some 25 MB each) and are slower, not faster.
constexpr unsigned MAX_THREADS = 8;

std::string ffmpegError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The frame period as a fraction of a second: 900 x 449 dots at 28.322 MHz.
AVRational framePeriod() {
  AVRational period;
  av_reduce(&period.num, &period.den, int64_t(hw::DOTS_PER_FRAME), int64_t(hw::DOT_CLOCK_HZ), INT32_MAX);
  return period;
}

}  // namespace

struct Mp4Recording::Codec {
  files::OutputFile& output;
  SeekableStream stream;
  int writeError = 0;  // errno of the first write to the stream that failed
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* video = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* converter = nullptr;
  std::vector<uint8_t> luma;  // one value a dot, 720x400, before it is doubled
  bool headerWritten = false;

  explicit Codec(files::OutputFile& out) : output(out), stream(out) {}

  ~Codec() {
    sws_freeContext(converter);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avformat_free_context(format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  // A failed FFmpeg call: a write that failed says why in the system's words.
  [[noreturn]] void fail(const char* what, int code) const {
    if (writeError) output.fail(writeError);
    throw std::runtime_error(std::string("cannot ") + what + " the MP4 recording: " + ffmpegError(code));
  }

  static int write(void* opaque, uint8_t* data, int size) {
    auto* codec = static_cast<Codec*>(opaque);
    if (std::fwrite(data, 1, size_t(size), codec->stream.file()) == size_t(size)) return size;
    if (!codec->writeError) codec->writeError = errno ? errno : EIO;
    return AVERROR(EIO);
  }

  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* codec = static_cast<Codec*>(opaque);
    std::FILE* file = codec->stream.file();
    if (whence == AVSEEK_SIZE) {
      long here = std::ftell(file);
      if (std::fseek(file, 0, SEEK_END) != 0) return AVERROR(errno);
      long size = std::ftell(file);
      std::fseek(file, here, SEEK_SET);
      return size;
    }
    if (std::fseek(file, long(offset), whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
    return std::ftell(file);
  }

  void open() {
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(IO_BUFFER_BYTES));
    if (!buffer) fail("start", AVERROR(ENOMEM));
    io = avio_alloc_context(buffer, IO_BUFFER_BYTES, 1, this, nullptr, write, seek);
    if (!io) {
      av_free(buffer);
      fail("start", AVERROR(ENOMEM));
    }
    if (int code = avformat_alloc_output_context2(&format, nullptr, "mp4", nullptr); code < 0) fail("start", code);
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;

    const AVCodec* h264 = avcodec_find_encoder_by_name(ENCODER);
    if (!h264) {
      throw std::runtime_error(std::string("cannot write an MP4 recording: this FFmpeg has no ") + ENCODER +
                               " encoder (Debian's libavcodec has it)");
    }
    encoder = avcodec_alloc_context3(h264);
    video = avformat_new_stream(format, nullptr);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!encoder || !video || !frame || !packet) fail("start", AVERROR(ENOMEM));
    configureEncoder();
    if (int code = avcodec_open2(encoder, h264, nullptr); code < 0) fail("start the H.264 encoder for", code);
    if (int code = avcodec_parameters_from_context(video->codecpar, encoder); code < 0) fail("start", code);
    video->time_base = encoder->time_base;
    video->sample_aspect_ratio = SAMPLE_ASPECT;
    if (int code = avformat_write_header(format, nullptr); code < 0) fail("start", code);
    headerWritten = true;

    frame->format = encoder->pix_fmt;
    frame->width = VIDEO_WIDTH;
    frame->height = VIDEO_HEIGHT;
    if (int code = av_frame_get_buffer(frame, 0); code < 0) fail("start", code);
    luma.resize(size_t(W) * H);
    // The dots' colours as BT.709 at limited range: luma to the scratch
    // plane, to be doubled, and the chroma straight into the frame, whose
    // chroma planes are 720x400 already.
    converter = sws_getContext(W, H, AV_PIX_FMT_0RGB32, W, H, AV_PIX_FMT_YUV444P,
                               SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, nullptr,
                               nullptr, nullptr);
    if (!converter) fail("start the colour conversion for", AVERROR(EINVAL));
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(converter, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }

  void configureEncoder() {
    encoder->width = VIDEO_WIDTH;
    encoder->height = VIDEO_HEIGHT;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = framePeriod();
    encoder->framerate = av_inv_q(encoder->time_base);
    encoder->sample_aspect_ratio = SAMPLE_ASPECT;
    encoder->gop_size = FRAMES_BETWEEN_KEY_FRAMES;
    encoder->thread_count = int(std::clamp(std::thread::hardware_concurrency(), 1u, MAX_THREADS));
    encoder->max_b_frames = 0;  // frames stored in the order shown: no edit list for a player to mind
    encoder->color_range = AVCOL_RANGE_MPEG;
    encoder->colorspace = AVCOL_SPC_BT709;
    encoder->color_primaries = AVCOL_PRI_BT709;
    encoder->color_trc = AVCOL_TRC_BT709;  // what players take for a screen's colours, unconverted
    if (format->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(encoder->priv_data, "preset", SPEED, 0);
    av_opt_set(encoder->priv_data, "crf", QUALITY, 0);
  }

  // The picture into the frame: each dot a 2x2 block of luma, one chroma.
  void convert(const pc::Picture& picture) {
    if (int code = av_frame_make_writable(frame); code < 0) fail("write", code);
    // The ring's two parts, in the order they are shown: the slices of one
    // conversion, top to bottom.
    pc::PictureParts parts = picture.parts();
    int top = 0;
    for (std::span<const uint32_t> part : {parts.upper, parts.lower}) {
      int rows = int(part.size() / W);
      if (rows == 0) continue;
      const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(part.data())};
      int sourceStride[1] = {int(sizeof(uint32_t)) * W};
      uint8_t* destination[3] = {luma.data(), frame->data[1], frame->data[2]};
      int destinationStride[3] = {W, frame->linesize[1], frame->linesize[2]};
      sws_scale(converter, source, sourceStride, top, rows, destination, destinationStride);
      top += rows;
    }
    for (int y = 0; y < H; ++y) {
      const uint8_t* from = &luma[size_t(y) * W];
      uint8_t* even = frame->data[0] + size_t(2 * y) * frame->linesize[0];
      for (int x = 0; x < W; ++x) even[2 * x] = even[2 * x + 1] = from[x];
      std::memcpy(even + frame->linesize[0], even, VIDEO_WIDTH);
    }
  }

  // Sends a frame (or, with none, the end) and writes what the encoder has
  // made of the frames so far.
  void send(const AVFrame* input) {
    if (int code = avcodec_send_frame(encoder, input); code < 0) fail("encode", code);
    for (;;) {
      int code = avcodec_receive_packet(encoder, packet);
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
      if (code < 0) fail("encode", code);
      packet->duration = 1;  // the last frame's; the others last until the next
      av_packet_rescale_ts(packet, encoder->time_base, video->time_base);
      packet->stream_index = video->index;
      if (int written = av_interleaved_write_frame(format, packet); written < 0) fail("write", written);
    }
  }

  void close() {
    send(nullptr);
    if (int code = av_write_trailer(format); code < 0) fail("complete", code);
    avio_flush(io);
    if (writeError) output.fail(writeError);
    stream.sendToOutput();
  }
};

Mp4Recording::Mp4Recording(files::OutputFile& output) : codec_(std::make_unique<Codec>(output)) {
  av_log_set_level(AV_LOG_QUIET);  // its failures are reported as the recorder's own
  codec_->open();
}

Mp4Recording::~Mp4Recording() = default;

uint64_t Mp4Recording::bytesWritten() const { return uint64_t(std::max<int64_t>(avio_tell(codec_->io), 0)); }

void Mp4Recording::encode(const pc::Picture& picture, uint64_t frame) {
  codec_->convert(picture);
  codec_->frame->pts = int64_t(frame);
  codec_->send(codec_->frame);
  lastEncoded_ = frame;
  encodedChanges_ = picture.lineChanges;
}

void Mp4Recording::add(const pc::Picture& picture) {
  uint64_t frame = frames_++;
  if (frame == 0 || picture.lineChanges != encodedChanges_) encode(picture, frame);
}

void Mp4Recording::finish() {
  // The last frames, unchanged, were not encoded: the last picture again
  // ends the video where the recording ends.
  if (frames_ > 0 && lastEncoded_ + 1 < frames_) {
    codec_->frame->pts = int64_t(frames_ - 1);
    codec_->send(codec_->frame);
  }
  codec_->close();
}

}  // namespace capture
