// The real 720x400 picture in a terminal that shows pixels: as sixels
// (encoded by libchafa) or through the kitty graphics protocol (the picture
// itself, zlib-compressed, scaled by the terminal). The area is the largest
// of whole cells that fits 4:3, centred; the picture in it is 4:3 in pixels,
// as a VGA monitor shows it, centred on black: it is sent with black margins
// that the terminal's stretching over the area leaves at the sides or above
// and below.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace terminal {

enum class PixelProtocol { Sixel, Kitty };

struct PictureArea {
  unsigned top = 0, left = 0, columns = 0, rows = 0;  // in cells, from 0
  bool operator==(const PictureArea&) const = default;
};

// The picture's area in a terminal of `columns` x `rows` cells of
// `cellWidth` x `cellHeight` pixels; nullopt when it would be empty.
std::optional<PictureArea> fitPicture(unsigned columns, unsigned rows, unsigned cellWidth, unsigned cellHeight);

class PixelPainter {
 public:
  PixelPainter(PixelProtocol protocol, bool synchronizedUpdates);
  ~PixelPainter();
  PixelPainter(const PixelPainter&) = delete;
  PixelPainter& operator=(const PixelPainter&) = delete;

  // Where the picture goes; the next paint clears the terminal and draws it.
  void place(const PictureArea& area, unsigned cellWidth, unsigned cellHeight);
  // True when `picture` differs from what the terminal shows.
  bool differs(const pc::Picture& picture) const { return !shown_ || !shown_->showsTheSame(picture); }
  // The bytes that show `picture`.
  std::string paint(const pc::Picture& picture);

  // What takes the pictures away again (sent as the terminal is given back).
  static std::string removal(PixelProtocol protocol);

 private:
  std::string sixels(const pc::Picture& picture);
  std::string kittyImage(const pc::Picture& picture);
  std::vector<uint8_t> rgbBytes(const pc::Picture& picture, size_t stride) const;

  PixelProtocol protocol_;
  bool synchronized_;
  PictureArea area_;
  unsigned cellWidth_ = 0, cellHeight_ = 0;
  // The picture with its margins, in dots, and where the picture is in it.
  unsigned sentWidth_ = pc::Picture::WIDTH, sentHeight_ = pc::Picture::HEIGHT;
  unsigned marginLeft_ = 0, marginTop_ = 0;
  std::optional<pc::Picture> shown_;
  unsigned kittyId_ = 1;  // images alternate between two ids: the new one placed, then the old one deleted
  struct Chafa;
  std::unique_ptr<Chafa> chafa_;
};

}  // namespace terminal
