// Scan-out: each displayed line is drawn from display memory, the registers
// and the DAC as they are when the beam reaches it.
#include "machine/vga/scanout.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "machine/vga/dot_colours.h"
#include "machine/vga/text_decoding.h"
#include "machine/vga/vga_font.h"

namespace pc {

namespace {

constexpr unsigned CELL_DOTS = hw::DOTS_PER_CHARACTER;
constexpr unsigned FETCHED_CELLS = hw::SCREEN_COLUMNS + 1;  // one more while panned
constexpr uint8_t NO_CELL_REPEATS = 0xFF;  // never a masked code
constexpr uint16_t NO_CURSOR = 0xFFFF;

// For each glyph row byte, the 8 dots as all-ones (foreground) or zero masks.
struct GlyphMasks {
  uint32_t dots[256][8];
  constexpr GlyphMasks() : dots() {
    for (unsigned byte = 0; byte < 256; ++byte)
      for (unsigned dot = 0; dot < 8; ++dot) dots[byte][dot] = byte & (0x80u >> dot) ? ~0u : 0u;
  }
};
constexpr GlyphMasks GLYPH_MASKS;

// For each row of a character's nine dots (the first dot in bit 8), the
// nibbles of the dots that are set, all ones.
struct DotNibbles {
  uint64_t of[512];
  constexpr DotNibbles() : of() {
    for (unsigned row = 0; row < 512; ++row)
      for (unsigned dot = 0; dot < CELL_DOTS; ++dot)
        if (row & (0x100u >> dot)) of[row] |= uint64_t(0xF) << (4 * dot);
  }
};
constexpr DotNibbles DOT_NIBBLES;
constexpr uint64_t EVERY_NIBBLE = 0x111111111;  // one in each of a cell's nine
constexpr unsigned CELL_BITS = 4 * CELL_DOTS;
constexpr unsigned PAIR_BYTES = CELL_DOTS;  // two cells of colour numbers
static_assert(std::endian::native == std::endian::little, "dots are packed low nibble first");

// Scan lines below a glyph's 16 rows (a taller character cell) show no dots.
constexpr uint8_t NO_GLYPH_DOTS[256 * VGA_FONT_GLYPH_BYTES] = {};

// Kept apart so that the compiler knows the masks and the pixels do not
// overlap, and writes the eight dots as vectors.
inline void expandDots(uint32_t* __restrict pixels, const uint32_t* __restrict masks, uint32_t bg, uint32_t diff) {
  for (unsigned dot = 0; dot < 8; ++dot) pixels[dot] = bg ^ (diff & masks[dot]);
}

// The colour numbers a cell's attribute paints with on a line.
CellColours cellColours(const LineInputs& in, uint8_t attribute) {
  return pc::cellColours(attribute, {in.backgroundMask, in.blinkingBit});
}

bool underlined(uint8_t attribute) { return (attribute & hw::CELL_UNDERLINE_MASK) == hw::CELL_UNDERLINE; }

// The row of every glyph a line shows, each 16 bytes after the last.
const uint8_t* glyphRowsOf(const LineInputs& in) {
  return in.glyphRow < VGA_FONT_GLYPH_BYTES ? &VGA_FONT[in.glyphRow] : NO_GLYPH_DOTS;
}

unsigned fetchedCells(const LineInputs& in) { return in.shift ? FETCHED_CELLS : hw::SCREEN_COLUMNS; }

}  // namespace

ScanOut::ScanOut(InMemoryOf reused)
    : picture_(std::move(reused.old.picture_)),
      scanLines_(std::move(reused.old.scanLines_)),
      ringLines_(std::move(reused.old.ringLines_)) {
  picture_.clear();
  for (uint64_t& changes : picture_.lineChanges) ++changes;  // the pixels are cleared
  for (uint64_t& changes : picture_.ringLineChanges) ++changes;
  std::fill(scanLines_.begin(), scanLines_.end(), ScanLine{});
  std::fill(ringLines_.begin(), ringLines_.end(), RingLine{});
}

// The latched values and the blink phases are inputs of every line: a frame
// that begins with others than the frame before records every line afresh.
void ScanOut::beginFrame(const VgaView& vga) {
  recordedLines_ = paintedLines_ = 0;
  const FrameLatches& latches = vga.latches;
  unsigned blinkPhases = unsigned(cursorBlinkOff(vga.frameNumber)) | unsigned(attributeBlinkOff(vga.frameNumber)) << 1;
  bool sameLatches = latches.startAddress == previousLatches_.startAddress &&
                     latches.presetRowScan == previousLatches_.presetRowScan &&
                     latches.panning == previousLatches_.panning && latches.mapSegment == previousLatches_.mapSegment;
  if (!sameLatches || blinkPhases != previousBlinkPhases_) {
    ++inputChanges_;
    ++cellChanges_;
  }
  previousLatches_ = latches;
  previousBlinkPhases_ = blinkPhases;
}

void ScanOut::finishFrame(const VgaView& vga) {
  if (!picturesWanted_) return;
  recordLinesBefore(vga, vga.frameStart + hw::DOTS_PER_FRAME);
  paintRecordedLines(vga);
}

const Picture& ScanOut::picture(const VgaView& vga) {
  paintRecordedLines(vga);
  return picture_;
}

void ScanOut::recordLinesBefore(const VgaView& vga, uint64_t time) {
  uint64_t begun = (time - vga.frameStart) / hw::DOTS_PER_LINE + 1;
  unsigned target = unsigned(std::min<uint64_t>(begun, hw::DISPLAYED_LINES));
  if (recordedLines_ < target) textColours(vga);
  for (; recordedLines_ < target; ++recordedLines_) {
    ScanLine& line = scanLines_[recordedLines_];
    if (line.recordedAt == inputChanges_) continue;
    if (line.cellsRecordedAt == cellChanges_) {
      recordLineColours(vga, line.recorded);
    } else {
      recordLineInputs(vga, recordedLines_, line.recorded);
      line.cellsRecordedAt = cellChanges_;
    }
    line.recordedAt = inputChanges_;
  }
}

namespace {

// The same dots take the same colour numbers; the colours may differ.
constexpr size_t DOTS_PART = offsetof(LineInputs, cells);
bool sameColours(const LineInputs& a, const LineInputs& b) { return std::memcmp(&a, &b, DOTS_PART) == 0; }
bool sameDots(const LineInputs& a, const LineInputs& b) {
  return std::memcmp(reinterpret_cast<const uint8_t*>(&a) + DOTS_PART, reinterpret_cast<const uint8_t*>(&b) + DOTS_PART,
                     sizeof a - DOTS_PART) == 0;
}

}  // namespace

ScanOut::Likeness ScanOut::likeness(const RingLine& held, const ScanLine& scan) {
  bool dots = held.pixelsDrawn && (held.pixelsCellsAt == scan.cellsRecordedAt || sameDots(held.pixelsFrom, scan.recorded));
  return {dots, dots && sameColours(scan.recorded, held.pixelsFrom)};
}

// The window's scan line at the top of the picture, as the latches give it.
int ScanOut::topScanLine(const VgaView& vga) {
  unsigned pitch = rowPitch(vga.registers);
  if (pitch == 0) return vga.latches.presetRowScan;
  return int(vga.latches.startAddress / pitch * characterHeight(vga.registers)) + vga.latches.presetRowScan;
}

// When the picture has scrolled since it was last painted, its ring of lines
// turns with it: each line then holds what the line the same distance away
// held, and a line that shows that again is left as it is. Only a whole
// frame turns it, so that a picture looked at part way down the frame shows
// the lines below the beam as the frame before left them.
void ScanOut::paintRecordedLines(const VgaView& vga) {
  unsigned first = paintedLines_, end = recordedLines_;
  if (first >= end) return;
  int top = topScanLine(vga);
  int moved = top - paintedTop_;
  paintedTop_ = top;
  paintedLines_ = end;
  if (moved == 0 || first != 0 || end != hw::DISPLAYED_LINES) {
    for (unsigned line = first; line < end; ++line)
      if (paintLine(line)) ++picture_.lineChanges[line];
    return;
  }
  // A line's count goes up when it shows other pixels than before the turn.
  for (unsigned line = 0; line < end; ++line)
    if (!showsRecord(line)) ++picture_.lineChanges[line];
  turnRing(moved);
  for (unsigned line = 0; line < end; ++line) {
    scanLines_[line].paintedRecordAt = scanLines_[line].recordedAt;
    drawUnlessHeld(line);
  }
}

// Whether the line already shows what its record gives.
bool ScanOut::showsRecord(unsigned line) {
  const ScanLine& scan = scanLines_[line];
  return scan.paintedRecordAt == scan.recordedAt || likeness(ringLineOf(line), scan).whole;
}

// Turns the picture's ring by `lines`, as far as the picture scrolled: each
// displayed line then shows the pixels the line that far away showed, with
// what the scan-out keeps of them. A ring line now lies under another
// displayed line than the one whose record it was drawn from, and the counts
// of changes are each displayed line's own: the counts kept with the ring
// lines are forgotten, so that each is matched with its new line's record by
// what its pixels were drawn from.
void ScanOut::turnRing(int lines) {
  picture_.scroll(lines);
  for (RingLine& held : ringLines_) held.pixelsCellsAt = held.numbersCellsAt = NOT_COUNTED;
}

// Paints a line whose record changed since it was painted; says whether its
// pixels were drawn again.
bool ScanOut::paintLine(unsigned line) {
  ScanLine& scan = scanLines_[line];
  if (scan.paintedRecordAt == scan.recordedAt) return false;
  scan.paintedRecordAt = scan.recordedAt;
  return drawUnlessHeld(line);
}

// Draws the line from its record unless it shows it already; says whether
// it drew.
bool ScanOut::drawUnlessHeld(unsigned line) {
  const ScanLine& scan = scanLines_[line];
  RingLine& held = ringLineOf(line);
  const LineInputs& in = scan.recorded;
  uint64_t cellsAt = scan.cellsRecordedAt;
  Likeness like = likeness(held, scan);
  if (!like.whole) {
    if (in.paletteOn && like.dots) {
      if (held.numbersCellsAt != cellsAt && !sameDots(held.numbersFrom, in)) numberDots(line, in);
      held.numbersCellsAt = cellsAt;
      recolourLine(line, in);
    } else {
      drawLine(line, in);
    }
    held.pixelsFrom = in;
    held.pixelsDrawn = true;
    held.pixelsCellsAt = cellsAt;
    ++picture_.ringLineChanges[picture_.ringLine(line)];
    return true;
  }
  held.pixelsCellsAt = cellsAt;  // what it was drawn from is this record
  return false;
}

// Everything a displayed line's pixels depend on, recorded as the beam passes
// the line. A line whose inputs are those it was last drawn with keeps its
// pixels: most frames change nothing.
void ScanOut::recordLineInputs(const VgaView& vga, unsigned line, LineInputs& in) const {
  const VgaRegisters& registers = vga.registers;
  if (registers.paletteCutOff() || registers.screenOff()) {
    in = LineInputs{};
    recordLineColours(vga, in);
    return;
  }

  uint8_t mode = registers.attribute[hw::ATTRIBUTE_MODE_CONTROL];
  in.paletteOn = true;
  in.unused = 0;
  recordLineColours(vga, in);

  const auto& crtc = registers.crtc;
  LineFetch fetch = lineFetch(registers, vga.latches, line);
  uint8_t panning = vga.latches.panning & hw::PANNING_MASK;
  in.shift = panning < hw::PANNING_NONE_9_DOT ? uint8_t(panning + 1) : 0;
  unsigned cells = fetchedCells(in);
  std::fill(std::begin(in.cells) + 2 * cells, std::end(in.cells), 0);
  fetchCells(vga.memory, fetch.address, cells, in.cells);

  // Blinking matters only to a line with an attribute that asks for it: the
  // others keep their inputs, and their pixels, as the blink turns.
  bool blinking = (mode & hw::ATTRIBUTE_MODE_BLINK) && anyAttributeBlinks(in.cells, FETCHED_CELLS);
  BlinkMasks masks = blinkMasks(blinking, attributeBlinkOff(vga.frameNumber));
  in.backgroundMask = masks.backgroundMask;
  in.blinkingBit = masks.blinkingBit;
  in.ninthFrom = mode & hw::ATTRIBUTE_MODE_LINE_GRAPHICS ? hw::LINE_GRAPHICS_FIRST : NO_CELL_REPEATS;
  in.glyphRow = uint8_t(std::min<unsigned>(fetch.scan, VGA_FONT_GLYPH_BYTES));
  in.underline = fetch.scan == (crtc[hw::CRTC_UNDERLINE_LOCATION] & hw::SCAN_LINE_MASK);

  uint8_t start = crtc[hw::CRTC_CURSOR_START];
  bool cursorLine = !(start & hw::CURSOR_START_DISABLE) && !cursorBlinkOff(vga.frameNumber) &&
                    (start & hw::SCAN_LINE_MASK) <= fetch.scan && fetch.scan <= (crtc[hw::CRTC_CURSOR_END] & hw::SCAN_LINE_MASK);
  unsigned cursorCell = uint16_t(registers.cursorLocation() - fetch.address);  // the CRTC compares 16-bit addresses
  in.cursorCell = cursorLine && cursorCell < cells ? uint16_t(cursorCell) : NO_CURSOR;
}

// While the palette is cut off the whole line shows the overscan colour;
// while the screen is off, black.
void ScanOut::recordLineColours(const VgaView& vga, LineInputs& in) {
  if (in.paletteOn) {
    std::memcpy(in.colours, vga.textColours.pixels, sizeof in.colours);
    in.border = 0;
  } else {
    in.border = vga.registers.screenOff() ? 0 : overscanColour(vga.registers);
  }
}

inline const ScanOut::CellPaint& ScanOut::cellPaint(const LineInputs& in, uint8_t attribute) {
  CellPaint& paint = cellPaints_[attribute];
  if (paint.workedOutAt == paintColourChanges_) [[likely]] return paint;
  CellColours numbers = cellColours(in, attribute);
  paint.background = in.colours[numbers.background];
  paint.foreground = in.colours[numbers.foreground];
  paint.difference = paint.background ^ paint.foreground;
  paint.workedOutAt = paintColourChanges_;
  return paint;
}

WITH_WIDE_VECTORS void ScanOut::drawLine(unsigned line, const LineInputs& in) {
  if (std::memcmp(paintColours_, in.colours, sizeof paintColours_) != 0 || paintBackgroundMask_ != in.backgroundMask ||
      paintBlinkingBit_ != in.blinkingBit) {
    std::memcpy(paintColours_, in.colours, sizeof paintColours_);
    paintBackgroundMask_ = in.backgroundMask;
    paintBlinkingBit_ = in.blinkingBit;
    ++paintColourChanges_;
  }

  uint32_t* out = picture_.line(line);
  if (!in.paletteOn) {
    std::fill_n(out, Picture::WIDTH, in.border);
    return;
  }
  unsigned cells = fetchedCells(in);
  const uint8_t* glyphRows = glyphRowsOf(in);
  uint32_t shifted[FETCHED_CELLS * CELL_DOTS];
  uint32_t* first = in.shift ? shifted : out;

  uint32_t* p = first;
  for (unsigned i = 0; i < cells; ++i, p += CELL_DOTS) {
    uint8_t character = in.cells[2 * i];
    uint8_t glyph = glyphRows[character * VGA_FONT_GLYPH_BYTES];
    const CellPaint& colours = cellPaint(in, in.cells[2 * i + 1]);
    expandDots(p, GLYPH_MASKS.dots[glyph], colours.background, colours.difference);
    uint32_t ninth = uint32_t((character & hw::LINE_GRAPHICS_MASK) == in.ninthFrom) & glyph;  // its 8th dot
    p[8] = colours.background ^ (colours.difference & (0u - (ninth & 1)));
  }

  // The cursor and the underline fill whole cell lines in the foreground.
  auto paint = [&](unsigned i) {
    std::fill_n(first + i * CELL_DOTS, CELL_DOTS, cellPaint(in, in.cells[2 * i + 1]).foreground);
  };
  if (in.underline)
    for (unsigned i = 0; i < cells; ++i)
      if (underlined(in.cells[2 * i + 1])) paint(i);
  if (in.cursorCell != NO_CURSOR) paint(in.cursorCell);

  if (in.shift) std::memcpy(out, shifted + in.shift, Picture::WIDTH * sizeof(uint32_t));
}

// Each cell's nine dots as colour numbers, two cells to nine bytes, as
// drawLine would colour them.
void ScanOut::numberDots(unsigned line, const LineInputs& in) {
  unsigned cells = fetchedCells(in);
  const uint8_t* glyphRows = glyphRowsOf(in);
  auto cellDots = [&](unsigned i) {
    uint8_t character = in.cells[2 * i], attribute = in.cells[2 * i + 1];
    CellColours numbers = cellColours(in, attribute);
    uint64_t background = numbers.background, foreground = numbers.foreground;
    bool solid = i == in.cursorCell || (in.underline && underlined(attribute));
    if (solid) return foreground * EVERY_NIBBLE;
    uint8_t glyph = glyphRows[character * VGA_FONT_GLYPH_BYTES];
    unsigned ninth = unsigned((character & hw::LINE_GRAPHICS_MASK) == in.ninthFrom) & glyph;  // its 8th dot
    uint64_t set = DOT_NIBBLES.of[unsigned(glyph) << 1 | ninth];
    return background * EVERY_NIBBLE ^ ((background ^ foreground) * EVERY_NIBBLE & set);
  };
  RingLine& held = ringLineOf(line);
  uint8_t* dots = held.dotNumbers.data();
  unsigned i = 0;
  for (; i + 1 < cells; i += 2, dots += PAIR_BYTES) {
    uint64_t left = cellDots(i), right = cellDots(i + 1);
    uint64_t first = left | right << CELL_BITS;
    std::memcpy(dots, &first, sizeof first);
    dots[sizeof first] = uint8_t(right >> (64 - CELL_BITS));
  }
  if (i < cells) {
    uint64_t last = cellDots(i);
    std::memcpy(dots, &last, (CELL_BITS + 7) / 8);
  }
  held.numbersFrom = in;
}

void ScanOut::recolourLine(unsigned line, const LineInputs& in) {
  const uint8_t* dots = ringLineOf(line).dotNumbers.data();
  uint32_t* out = picture_.line(line);
  if (!in.shift) {
    paintDotColours(out, dots, Picture::WIDTH / 2, in.colours);
    return;
  }
  uint32_t shifted[2 * LINE_DOT_BYTES];
  paintDotColours(shifted, dots, LINE_DOT_BYTES, in.colours);
  std::memcpy(out, shifted + in.shift, Picture::WIDTH * sizeof(uint32_t));
}

bool Picture::showsTheSame(const Picture& other) const {
  for (unsigned y = 0; y < HEIGHT; ++y)
    if (!std::equal(line(y), line(y) + WIDTH, other.line(y))) return false;
  return true;
}

}  // namespace pc
