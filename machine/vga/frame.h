// What the VGA gives the board's hosts of each frame: what the frame was
// scanned out with, its picture, and the account of what it showed.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "machine/hardware.h"

namespace pc {

struct Rgb6 {  // a DAC entry: 6-bit components
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb6&) const = default;
};

// A DAC entry changed while a frame was displayed: `line` is the first
// displayed line (1..399) that shows the new value.
struct DacWrite {
  uint16_t line;
  uint8_t entry;
  Rgb6 value;
};

// The cursor's registers as the trace gives them: its location as a row and
// column of display memory, 80 cells a row (wherever the screen shows, and
// whether it shows the cursor at all: ShownCursor says that), and its shape.
struct CursorState {
  uint16_t memoryRow;        // cursor location (CRTC 0Eh/0Fh) / 80: 0..819
  uint8_t memoryColumn;      // cursor location % 80
  uint8_t startRegister;     // raw CRTC 0Ah (bit 5: no cursor)
  uint8_t endRegister;       // raw CRTC 0Bh
};

// The picture's pixels top to bottom in two parts, each contiguous in memory:
// the lines of `upper`, then those of `lower` (empty while the picture is in
// one piece).
struct PictureParts {
  std::span<const uint32_t> upper, lower;
};

// 720x400 pixels, 0x00RRGGBB: a line of pixels for each displayed scan
// line. Its lines are kept as a ring: displayed line y is the ring's line
// (top + y) mod 400, so that when the picture scrolls, the lines it shows
// again keep their pixels where they are and only the lines that show
// something new are drawn. Read it a line at a time with line(y), or whole
// with parts().
class Picture {
 public:
  static constexpr unsigned WIDTH = 720, HEIGHT = 400;

  const uint32_t* line(unsigned y) const { return &lines_[size_t(ringLine(y)) * WIDTH]; }
  uint32_t* line(unsigned y) { return &lines_[size_t(ringLine(y)) * WIDTH]; }
  // The ring's line that holds displayed line y.
  unsigned ringLine(unsigned y) const { return (top_ + y) % HEIGHT; }
  // How many lines from line y on lie one after another in memory.
  unsigned linesInOneRun(unsigned y) const { return HEIGHT - std::max(y, ringLine(y)); }
  PictureParts parts() const {
    std::span<const uint32_t> lines(lines_);
    return {lines.subspan(size_t(top_) * WIDTH), lines.first(size_t(top_) * WIDTH)};
  }
  // The same pixels in the same lines, wherever the ring keeps them.
  bool showsTheSame(const Picture& other) const;

  // Turns the ring: line y shows what line y + lines showed (lines < 0:
  // what line y - |lines| showed), the lines that come into view what left
  // it.
  void scroll(int lines) { top_ = unsigned((int64_t(top_) + lines % int(HEIGHT) + HEIGHT) % HEIGHT); }
  // Every pixel black, the ring back where it began.
  void clear() {
    std::fill(lines_.begin(), lines_.end(), 0);
    top_ = 0;
  }

  // For each displayed line, a count that goes up whenever the line may
  // show other pixels (it was drawn again, or the picture scrolled under
  // it): whoever shows the picture redoes only the lines whose count changed
  // since it last looked.
  std::vector<uint64_t> lineChanges = std::vector<uint64_t>(HEIGHT);
  // For each line of the ring, a count that goes up whenever its pixels are
  // drawn again: whoever keeps a copy of the ring (the web page, on the
  // graphics card) sends again only the lines whose count changed, however
  // far the ring has turned.
  std::vector<uint64_t> ringLineChanges = std::vector<uint64_t>(HEIGHT);

 private:
  std::vector<uint32_t> lines_ = std::vector<uint32_t>(WIDTH * HEIGHT);
  unsigned top_ = 0;  // the ring's line that holds displayed line 0
};

// What one displayed text row showed: the 16 scan lines from line 16 x row
// down. Its cells are those the beam fetched at its middle scan line; the
// colours are what the 16 attribute colours showed there and, averaged,
// over all 16 of its lines (they differ where the DAC changed within the
// row, as under the edges of a raster band). While the palette is cut off or
// the screen is off every colour is the one the line showed.
struct ShownRow {
  std::array<uint8_t, 2 * hw::SCREEN_COLUMNS> cells{};  // character, attribute of each column
  std::array<uint32_t, 16> colours{};         // 0xRRGGBB of each attribute colour, at the middle line
  std::array<uint32_t, 16> blendedColours{};  // ... averaged over the row's lines, rounded
  uint8_t backgroundMask = 0x0F;  // the attribute bits that choose the background (07h while blinking is on)
  uint8_t blinkingBit = 0;        // the attribute bit that hides the foreground in this blink phase
};

// A displayed cell, as the account gives it.
struct ShownCell {
  uint8_t character, attribute;
  uint32_t foreground, background;                // at the row's middle line; equal while blinked off
  uint32_t blendedForeground, blendedBackground;  // averaged over the row's lines
};

struct ShownCursor {
  uint16_t location = 0;                     // CRTC 0Eh/0Fh, as in force when the beam drew its row
  uint8_t startRegister = 0, endRegister = 0;  // raw CRTC 0Ah/0Bh, likewise
  bool onScreen = false;           // a displayed row fetched its cell at its middle line
  uint8_t row = 0, column = 0;     // that displayed row and column, when on screen
  bool shaped = false;             // not switched off, and its lines fall within the cell
  bool lit = false;                // on screen, shaped, and in the blink phase that shows it
};

// What a frame showed, as the beam scanned it out: made whether pictures are
// wanted or not.
struct ShownScreen {
  std::array<ShownRow, hw::SCREEN_ROWS> rows{};
  ShownCursor cursor;
  bool cursorBlinkOn = true;     // the cursor blink's phase: lit
  bool attributeBlinkOn = true;  // the attribute blink's phase: blinking characters shown
  // The first later frame that can look different unless the CPU writes to
  // the display again: the next frame when something changed during this one
  // (or is latched for the next), else the next turn of a blink that shows
  // (the cursor's, or the characters' where one blinks), else NEVER_CHANGES.
  uint64_t nextChange = 0;
  static constexpr uint64_t NEVER_CHANGES = ~uint64_t(0);

  // The cell at `row` and `column`, in the colours it showed.
  ShownCell cell(unsigned row, unsigned column) const;
};

// What one frame was scanned out with.
struct FrameRecord {
  uint64_t number = 0;
  uint16_t mapSegment = hw::SEGMENT_TEXT_MEMORY;  // the window decoded at line 0
  uint16_t startAddress = 0;        // latched at the previous retrace start
  uint8_t presetRowScan = 0;        // latched at line 0
  uint8_t panning = hw::PANNING_NONE_9_DOT;  // latched at line 0
  CursorState cursor{};             // as in force when the beam drew the cursor's row (ShownCursor)
  std::array<Rgb6, 256> dac{};      // DAC as in force at line 0
  std::vector<DacWrite> writes;     // changes shown from lines 1..399, in order
  const Picture* picture = nullptr; // the finished picture, when pictures are wanted
  ShownScreen screen;               // what it showed, cell by cell
};

}  // namespace pc
