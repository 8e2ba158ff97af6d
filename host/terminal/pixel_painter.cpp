#include "host/terminal/pixel_painter.h"

#include <chafa.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "host/terminal/cell_painter.h"

namespace terminal {
namespace {

constexpr unsigned ASPECT_WIDTH = 4, ASPECT_HEIGHT = 3;
constexpr size_t KITTY_CHUNK = 4096;  // base64 bytes per graphics command, as the protocol allows
constexpr uint32_t BLACK = 0x000000;
constexpr unsigned SIXEL_BAND = 6;  // pixel rows

std::string base64(const std::vector<uint8_t>& bytes) {
  gchar* text = g_base64_encode(bytes.data(), bytes.size());
  std::string encoded(text);
  g_free(text);
  return encoded;
}

std::vector<uint8_t> compressed(const std::vector<uint8_t>& bytes) {
  uLongf length = compressBound(uLong(bytes.size()));
  std::vector<uint8_t> out(length);
  if (compress2(out.data(), &length, bytes.data(), uLong(bytes.size()), Z_BEST_SPEED) != Z_OK)
    throw std::runtime_error("cannot compress the picture");
  out.resize(length);
  return out;
}

void moveTo(std::string& out, unsigned row, unsigned column) {
  char position[32];
  std::snprintf(position, sizeof position, "\x1b[%u;%uH", row + 1, column + 1);
  out += position;
}

}  // namespace

std::optional<PictureArea> fitPicture(unsigned columns, unsigned rows, unsigned cellWidth, unsigned cellHeight) {
  if (!cellWidth || !cellHeight) return std::nullopt;
  uint64_t width = uint64_t(columns) * cellWidth, height = uint64_t(rows) * cellHeight;
  if (width * ASPECT_HEIGHT > height * ASPECT_WIDTH) width = height * ASPECT_WIDTH / ASPECT_HEIGHT;
  height = width * ASPECT_HEIGHT / ASPECT_WIDTH;
  PictureArea area;
  area.columns = unsigned(width / cellWidth);
  area.rows = unsigned(height / cellHeight);
  if (!area.columns || !area.rows) return std::nullopt;
  area.left = (columns - area.columns) / 2;
  area.top = (rows - area.rows) / 2;
  return area;
}

struct PixelPainter::Chafa {
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
  ChafaTermInfo* termInfo = nullptr;
  ~Chafa() {
    if (canvas) chafa_canvas_unref(canvas);
    if (config) chafa_canvas_config_unref(config);
    if (termInfo) chafa_term_info_unref(termInfo);
  }
};

PixelPainter::PixelPainter(PixelProtocol protocol, bool synchronizedUpdates)
    : protocol_(protocol), synchronized_(synchronizedUpdates) {}

PixelPainter::~PixelPainter() = default;

// Stretched over an area of `width` x `height` pixels, a picture sent with
// margins of its own shows at 4:3 when the sent width and height are to each
// other as the area's width to its height taken at the picture's own shape:
// margins at the sides where the area is wider than 4:3, else above and below.
void PixelPainter::place(const PictureArea& area, unsigned cellWidth, unsigned cellHeight) {
  area_ = area;
  cellWidth_ = cellWidth;
  cellHeight_ = cellHeight;
  uint64_t width = uint64_t(area.columns) * cellWidth, height = uint64_t(area.rows) * cellHeight;
  if (protocol_ == PixelProtocol::Sixel) height -= height % SIXEL_BAND;  // libchafa's sixels end on a whole band
  sentWidth_ = pc::Picture::WIDTH;
  sentHeight_ = pc::Picture::HEIGHT;
  if (width && height) {
    // The sent width is to the sent height as these two.
    uint64_t across = ASPECT_HEIGHT * pc::Picture::WIDTH * width, down = ASPECT_WIDTH * pc::Picture::HEIGHT * height;
    if (width * ASPECT_HEIGHT > height * ASPECT_WIDTH)
      sentWidth_ = unsigned((pc::Picture::HEIGHT * across + down / 2) / down);
    else
      sentHeight_ = unsigned((pc::Picture::WIDTH * down + across / 2) / across);
  }
  marginLeft_ = (sentWidth_ - pc::Picture::WIDTH) / 2;
  marginTop_ = (sentHeight_ - pc::Picture::HEIGHT) / 2;
  shown_.reset();
  chafa_.reset();
}

// The picture in the middle of its black margins, three bytes a dot, rows
// `stride` bytes apart.
std::vector<uint8_t> PixelPainter::rgbBytes(const pc::Picture& picture, size_t stride) const {
  std::vector<uint8_t> bytes(stride * sentHeight_);
  for (unsigned y = 0; y < pc::Picture::HEIGHT; ++y) {
    const uint32_t* from = picture.line(y);
    uint8_t* to = &bytes[(size_t(y) + marginTop_) * stride + size_t(marginLeft_) * 3];
    for (unsigned x = 0; x < pc::Picture::WIDTH; ++x, to += 3) {
      to[0] = uint8_t(from[x] >> 16);
      to[1] = uint8_t(from[x] >> 8);
      to[2] = uint8_t(from[x]);
    }
  }
  return bytes;
}

std::string PixelPainter::paint(const pc::Picture& picture) {
  std::string out;
  if (synchronized_) out += BEGIN_SYNCHRONIZED;
  if (!shown_) {
    out += "\x1b[0m";
    appendBackground(out, BLACK);
    out += "\x1b[2J";
  }
  moveTo(out, area_.top, area_.left);
  out += protocol_ == PixelProtocol::Sixel ? sixels(picture) : kittyImage(picture);
  if (synchronized_) out += END_SYNCHRONIZED;
  shown_ = picture;
  return out;
}

std::string PixelPainter::sixels(const pc::Picture& picture) {
  if (!chafa_) {
    chafa_ = std::make_unique<Chafa>();
    chafa_->config = chafa_canvas_config_new();
    chafa_canvas_config_set_pixel_mode(chafa_->config, CHAFA_PIXEL_MODE_SIXELS);
    chafa_canvas_config_set_canvas_mode(chafa_->config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(chafa_->config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_geometry(chafa_->config, int(area_.columns), int(area_.rows));
    chafa_canvas_config_set_cell_geometry(chafa_->config, int(cellWidth_), int(cellHeight_));
    chafa_->canvas = chafa_canvas_new(chafa_->config);
    chafa_->termInfo = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  }
  // libchafa shears a picture whose rows are not a multiple of four bytes apart.
  size_t stride = (size_t(sentWidth_) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> rgb = rgbBytes(picture, stride);
  chafa_canvas_draw_all_pixels(chafa_->canvas, CHAFA_PIXEL_RGB8, rgb.data(), int(sentWidth_), int(sentHeight_),
                               int(stride));
  GString* printed = chafa_canvas_print(chafa_->canvas, chafa_->termInfo);
  std::string out(printed->str, printed->len);
  g_string_free(printed, TRUE);
  return out;
}

// The new image is placed before the one it replaces is deleted, so the
// terminal never shows neither. It lies under the text (z=-1), so that a
// note of the host's own in the cells over it shows.
std::string PixelPainter::kittyImage(const pc::Picture& picture) {
  std::string payload = base64(compressed(rgbBytes(picture, size_t(sentWidth_) * 3)));
  unsigned previous = kittyId_;
  kittyId_ = 3 - kittyId_;
  char head[160];
  std::snprintf(head, sizeof head, "a=T,f=24,s=%u,v=%u,o=z,i=%u,p=1,c=%u,r=%u,C=1,z=-1,q=2", sentWidth_, sentHeight_,
                kittyId_, area_.columns, area_.rows);
  std::string out;
  for (size_t at = 0; at < payload.size() || at == 0; at += KITTY_CHUNK) {
    bool more = at + KITTY_CHUNK < payload.size();
    out += "\x1b_G";
    if (at == 0) out += std::string(head) + ",";
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, KITTY_CHUNK);
    out += "\x1b\\";
  }
  out += "\x1b_Ga=d,d=I,i=" + std::to_string(previous) + ",q=2\x1b\\";
  return out;
}

std::string PixelPainter::removal(PixelProtocol protocol) {
  return protocol == PixelProtocol::Kitty ? "\x1b_Ga=d,d=A,q=2\x1b\\" : "";
}

}  // namespace terminal
