#include "host/capture/webp.h"

#include <webp/encode.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace capture {
namespace {

constexpr unsigned W = pc::Picture::WIDTH, H = pc::Picture::HEIGHT;
constexpr uint32_t OPAQUE = 0xFF000000;
constexpr uint32_t MAX_DURATION = 0xFFFFFF;  // milliseconds: the 24 bits a frame's duration has
constexpr uint64_t MAX_RIFF_SIZE = 0xFFFFFFFEu;
// The fastest of libwebp's lossless efforts: text-mode pictures are flat areas
// of few colours, which even it packs well.
constexpr int ENCODER_METHOD = 0;
constexpr float ENCODER_QUALITY = 0;
// Each worker holds an encoder's working memory, megabytes of it; four
// already write the demos several times faster than they need.
constexpr unsigned MAX_WORKERS = 4;
constexpr uint8_t ANIMATION_FLAG = 0x02;
constexpr uint8_t DO_NOT_BLEND = 0x02;  // the frame replaces the canvas under it

}  // namespace

struct WebpRecording::Rectangle {
  unsigned x = 0, y = 0, width = W, height = H;
};

// One changed frame on its way from the machine to the file.
struct WebpRecording::Frame {
  uint64_t first = 0;   // the recording's frame number from which it shows
  Rectangle area;
  std::vector<uint32_t> pixels;  // the area's, opaque ARGB
  uint32_t corner = 0;           // the canvas's top-left pixel with this frame shown
  std::vector<uint8_t> chunk;    // the encoded image: a VP8L chunk
  std::string error;
  bool encoded = false;
};

namespace {

void putLittleEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void putTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

[[noreturn]] void mismatch() { throw std::runtime_error("the WebP library does not match its header"); }

// libwebp's writer callback: the encoded file appended to a vector whose
// memory is kept from one frame to the next.
int appendToVector(const uint8_t* data, size_t size, const WebPPicture* picture) {
  auto* out = static_cast<std::vector<uint8_t>*>(picture->custom_ptr);
  out->insert(out->end(), data, data + size);
  return 1;
}

// A lossless image of `width` x `height` opaque ARGB pixels as a VP8L chunk,
// into `chunk`, whose memory is reused. The encoder reads the pixels where
// they are.
void encodeLossless(unsigned width, unsigned height, uint32_t* argb, std::vector<uint8_t>& chunk) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) mismatch();
  config.lossless = 1;
  config.method = ENCODER_METHOD;
  config.quality = ENCODER_QUALITY;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) mismatch();
  picture.use_argb = 1;
  picture.width = int(width);
  picture.height = int(height);
  picture.argb = argb;
  picture.argb_stride = int(width);
  chunk.clear();
  picture.writer = appendToVector;
  picture.custom_ptr = &chunk;
  bool encoded = WebPEncode(&config, &picture);
  int error = picture.error_code;
  WebPPictureFree(&picture);  // frees what the encoder made, never the pixels it was lent
  // The encoder makes a whole file: "RIFF", its size, "WEBP", then the chunk.
  constexpr size_t FILE_HEADER = 12;
  bool lossless = chunk.size() > FILE_HEADER + 8 && std::memcmp(chunk.data() + FILE_HEADER, "VP8L", 4) == 0;
  if (!encoded) throw std::runtime_error("cannot encode a WebP frame (libwebp error " + std::to_string(error) + ")");
  if (!lossless) throw std::runtime_error("the WebP encoder did not make a lossless image");
  chunk.erase(chunk.begin(), chunk.begin() + FILE_HEADER);
}

}  // namespace

// Worker threads that encode the frames, and the frames in recording order
// until they are written.
struct WebpRecording::Encoder {
  std::mutex mutex;
  std::condition_variable work, finished;
  std::deque<std::shared_ptr<Frame>> inOrder;  // not yet written, oldest first
  std::deque<std::shared_ptr<Frame>> waiting;  // not yet picked up by a worker
  // Frames written, kept with their memory for the frames to come: a
  // recording touches no new memory once it has held as many as it may.
  std::vector<std::shared_ptr<Frame>> spare;
  size_t limit = 0;  // frames held at most
  bool stopping = false;
  std::vector<std::thread> threads;

  Encoder() {
    unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_WORKERS);
    limit = size_t(workers) + 2;
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back([this] { run(); });
  }

  ~Encoder() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    work.notify_all();
    for (std::thread& thread : threads) thread.join();
  }

  void run() {
    for (;;) {
      std::shared_ptr<Frame> frame;
      {
        std::unique_lock lock(mutex);
        work.wait(lock, [this] { return stopping || !waiting.empty(); });
        if (stopping) return;
        frame = std::move(waiting.front());
        waiting.pop_front();
      }
      // The frame is the worker's alone until it is marked encoded.
      std::string error;
      try {
        encodeLossless(frame->area.width, frame->area.height, frame->pixels.data(), frame->chunk);
      } catch (const std::exception& e) {
        error = e.what();
      }
      {
        std::lock_guard lock(mutex);
        frame->error = std::move(error);
        frame->encoded = true;
      }
      finished.notify_all();
    }
  }
};

WebpRecording::WebpRecording(files::OutputFile& output, double framesPerSecond)
    : output_(output),
      stream_(output),
      file_(stream_.file()),
      framesPerSecond_(framesPerSecond),
      canvas_(size_t(W) * H),
      canvasChanges_(H),
      encoder_(std::make_unique<Encoder>()) {
  writeHeader();
}

WebpRecording::~WebpRecording() { encoder_.reset(); }

uint32_t WebpRecording::timestamp(uint64_t frame) const {
  return uint32_t(std::llround(double(frame) * 1000.0 / framesPerSecond_));
}

void WebpRecording::writeHeader() {
  std::vector<uint8_t> header;
  putTag(header, "RIFF");
  putLittleEndian(header, 0, 4);  // the file's size, once known
  putTag(header, "WEBP");
  putTag(header, "VP8X");
  putLittleEndian(header, 10, 4);
  putLittleEndian(header, ANIMATION_FLAG, 4);
  putLittleEndian(header, W - 1, 3);
  putLittleEndian(header, H - 1, 3);
  putTag(header, "ANIM");
  putLittleEndian(header, 6, 4);
  putLittleEndian(header, OPAQUE, 4);  // black, as blue, green, red, alpha
  putLittleEndian(header, 0, 2);       // repeated without end
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) output_.fail(errno);
  written_ = header.size();
}

// A frame to fill: one written before, with its memory, or a new one.
std::shared_ptr<WebpRecording::Frame> WebpRecording::freshFrame() {
  std::shared_ptr<Frame> frame;
  {
    std::lock_guard lock(encoder_->mutex);
    if (!encoder_->spare.empty()) {
      frame = std::move(encoder_->spare.back());
      encoder_->spare.pop_back();
    }
  }
  if (!frame) return std::make_shared<Frame>();
  frame->error.clear();
  frame->encoded = false;
  return frame;
}

// Takes the picture's changes into the canvas; the rectangle that changed,
// or nothing when no pixel did. Only lines whose count moved can differ; of
// those, the pixels that do.
std::optional<WebpRecording::Rectangle> WebpRecording::takeChanges(const pc::Picture& picture) {
  unsigned top = H, bottom = 0, left = W, right = 0;
  for (unsigned y = 0; y < H; ++y) {
    if (picture.lineChanges[y] == canvasChanges_[y]) continue;
    const uint32_t* now = picture.line(y);
    uint32_t* shown = &canvas_[size_t(y) * W];
    unsigned x = 0;
    while (x < W && now[x] == shown[x]) ++x;
    if (x == W) continue;
    unsigned last = W - 1;
    while (now[last] == shown[last]) --last;
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, x);
    right = std::max(right, last);
    std::copy(now + x, now + last + 1, shown + x);
  }
  canvasChanges_ = picture.lineChanges;
  if (top == H) return std::nullopt;
  // A frame's place is stored in units of two pixels.
  Rectangle area;
  area.x = left & ~1u;
  area.y = top & ~1u;
  area.width = right + 1 - area.x;
  area.height = bottom + 1 - area.y;
  return area;
}

void WebpRecording::add(const pc::Picture& picture) {
  Rectangle area;
  if (frames_ == 0) {
    for (unsigned y = 0; y < H; ++y) std::copy_n(picture.line(y), W, &canvas_[size_t(y) * W]);
    canvasChanges_ = picture.lineChanges;
  } else if (std::optional<Rectangle> changed = takeChanges(picture)) {
    area = *changed;
  } else {
    ++frames_;
    return;  // the frame before lasts one frame longer
  }
  std::shared_ptr<Frame> frame = freshFrame();
  frame->first = frames_++;
  frame->area = area;
  frame->pixels.resize(size_t(area.width) * area.height);
  for (unsigned y = 0; y < area.height; ++y) {
    const uint32_t* from = &canvas_[size_t(area.y + y) * W + area.x];
    uint32_t* to = &frame->pixels[size_t(y) * area.width];
    for (unsigned x = 0; x < area.width; ++x) to[x] = from[x] | OPAQUE;
  }
  frame->corner = canvas_[0] | OPAQUE;

  Encoder& encoder = *encoder_;
  for (;;) {
    writeFinished(false);
    std::unique_lock lock(encoder.mutex);
    if (encoder.inOrder.size() < encoder.limit) {
      encoder.inOrder.push_back(frame);
      encoder.waiting.push_back(std::move(frame));
      break;
    }
    // Held as many frames as it may: the oldest is written once encoded.
    encoder.finished.wait(lock, [&] { return encoder.inOrder.front()->encoded; });
  }
  encoder.work.notify_one();
}

// Writes the frames at the front that are encoded and whose end is known (the
// next frame's start, or with `all` the end of the recording).
void WebpRecording::writeFinished(bool all) {
  Encoder& encoder = *encoder_;
  for (;;) {
    std::shared_ptr<Frame> frame;
    uint64_t end;
    {
      std::unique_lock lock(encoder.mutex);
      if (all) {
        encoder.finished.wait(lock, [&] { return encoder.inOrder.empty() || encoder.inOrder.front()->encoded; });
      }
      if (encoder.inOrder.empty() || !encoder.inOrder.front()->encoded) return;
      if (encoder.inOrder.size() < 2 && !all) return;
      frame = std::move(encoder.inOrder.front());
      encoder.inOrder.pop_front();
      end = encoder.inOrder.empty() ? frames_ : encoder.inOrder.front()->first;
    }
    if (!frame->error.empty()) throw std::runtime_error(frame->error);
    uint32_t duration = timestamp(end) - timestamp(frame->first);
    std::vector<uint8_t> repeat;
    for (bool firstPart = true; firstPart || duration > 0; firstPart = false) {
      uint32_t part = std::min(duration, MAX_DURATION);
      // Beyond the longest a frame may last, a frame of one pixel, the same
      // as the canvas's, carries the rest of the time.
      if (!firstPart && repeat.empty()) encodeLossless(1, 1, &frame->corner, repeat);
      const std::vector<uint8_t>& image = firstPart ? frame->chunk : repeat;
      Rectangle area = firstPart ? frame->area : Rectangle{0, 0, 1, 1};
      std::vector<uint8_t> head;
      putTag(head, "ANMF");
      putLittleEndian(head, 16 + image.size(), 4);
      putLittleEndian(head, area.x / 2, 3);
      putLittleEndian(head, area.y / 2, 3);
      putLittleEndian(head, area.width - 1, 3);
      putLittleEndian(head, area.height - 1, 3);
      putLittleEndian(head, part, 3);
      head.push_back(DO_NOT_BLEND);
      written_ += head.size() + image.size();
      if (written_ > MAX_RIFF_SIZE) throw std::runtime_error("the recording is larger than a WebP file can be (4 GiB)");
      if (std::fwrite(head.data(), 1, head.size(), file_) != head.size() ||
          std::fwrite(image.data(), 1, image.size(), file_) != image.size()) {
        output_.fail(errno);
      }
      duration -= part;
    }
    std::lock_guard lock(encoder.mutex);
    encoder.spare.push_back(std::move(frame));
  }
}

void WebpRecording::finish() {
  writeFinished(true);
  std::vector<uint8_t> size;
  putLittleEndian(size, written_ - 8, 4);
  if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(size.data(), 1, 4, file_) != 4 ||
      std::fseek(file_, 0, SEEK_END) != 0) {
    output_.fail(errno);
  }
  stream_.sendToOutput();
}

}  // namespace capture
