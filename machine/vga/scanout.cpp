// Scan-out: each displayed line is drawn from display memory, the registers
// and the DAC as they are when the beam reaches it.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "machine/vga/dot_colours.h"
#include "machine/vga/vga.h"
#include "machine/vga/vga_font.h"

namespace pc {

namespace {

constexpr unsigned CELL_DOTS = hw::DOTS_PER_CHARACTER;
constexpr unsigned FETCHED_CELLS = hw::SCREEN_COLUMNS + 1;  // one more while panned
constexpr uint32_t CELL_ADDRESS_MASK = hw::DISPLAY_MEMORY_BYTES / 2 - 1;
constexpr uint8_t LINE_GRAPHICS_FIRST = 0xC0;  // C0h..DFh repeat their 8th column
constexpr uint8_t LINE_GRAPHICS_MASK = 0xE0;
constexpr uint8_t NO_CELL_REPEATS = 0xFF;  // never a masked code
constexpr uint8_t UNDERLINE_ATTRIBUTE_MASK = 0x77, UNDERLINE_ATTRIBUTE = 0x01;
constexpr uint8_t MODE_PALETTE_BITS_5_4 = 0x80;  // attribute 10h bit 7
constexpr uint8_t SCAN_LINE_MASK = 0x1F;
constexpr uint16_t NO_CURSOR = 0xFFFF;
constexpr uint8_t COLOUR_MASK = 0x0F;           // a text colour, and the low nibble of an attribute
constexpr uint8_t DAC_INDEX_MASK = 0x3F;        // what a palette register gives the DAC
constexpr uint8_t BLINK_BACKGROUND_MASK = 0x07; // with blink on, bit 7 is no part of the background
constexpr uint8_t BLINK_BIT = 0x80;
constexpr uint8_t PANNING_MASK = 0x0F;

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

// The colour numbers a cell's attribute paints with on a line: its
// background and its foreground, the foreground gone while blinking is off.
struct CellColours {
  unsigned background, foreground;
};
CellColours cellColours(const LineInputs& in, uint8_t attribute) {
  unsigned background = (attribute >> 4) & in.backgroundMask;
  return {background, attribute & in.blinkingBit ? background : attribute & COLOUR_MASK};
}

// The row of every glyph a line shows, each 16 bytes after the last.
const uint8_t* glyphRowsOf(const LineInputs& in) {
  return in.glyphRow < VGA_FONT_GLYPH_BYTES ? &VGA_FONT[in.glyphRow] : NO_GLYPH_DOTS;
}

unsigned fetchedCells(const LineInputs& in) { return in.shift ? FETCHED_CELLS : hw::SCREEN_COLUMNS; }

}  // namespace

void Vga::recordLinesBefore(uint64_t time) {
  uint64_t begun = (time - frameStart) / hw::DOTS_PER_LINE + 1;
  unsigned target = unsigned(std::min<uint64_t>(begun, hw::DISPLAYED_LINES));
  if (recordedLines < target && textColoursStale) refreshTextColours();
  for (; recordedLines < target; ++recordedLines) {
    ScanLine& line = scanLines[recordedLines];
    if (line.recordedAt == inputChanges) continue;
    if (line.cellsRecordedAt == cellChanges) {
      recordLineColours(line.recorded);
    } else {
      recordLineInputs(recordedLines, line.recorded);
      line.cellsRecordedAt = cellChanges;
    }
    line.recordedAt = inputChanges;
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

// Whether a ring line's pixels show a displayed line's record: its dots, and
// its dots in its colours.
struct Likeness {
  bool dots, whole;
};
Likeness likeness(const Vga::RingLine& held, const Vga::ScanLine& scan) {
  bool dots = held.pixelsDrawn && (held.pixelsCellsAt == scan.cellsRecordedAt || sameDots(held.pixelsFrom, scan.recorded));
  return {dots, dots && sameColours(scan.recorded, held.pixelsFrom)};
}

}  // namespace

// The window's scan line at the top of the picture, as the latches give it.
int Vga::topScanLine() const {
  unsigned rowCells = 2u * registers.crtc[hw::CRTC_OFFSET];
  unsigned charHeight = (registers.crtc[hw::CRTC_MAX_SCAN_LINE] & SCAN_LINE_MASK) + 1u;
  if (rowCells == 0) return latches.presetRowScan;
  return int(latches.startAddress / rowCells * charHeight) + latches.presetRowScan;
}

// When the picture has scrolled since it was last painted, its ring of lines
// turns with it: each row then holds what the row the same distance away
// held, and a line that shows that again is left as it is. Only a whole
// frame turns it, so that a picture looked at part way down the frame shows
// the rows below the beam as the frame before left them.
void Vga::paintRecordedLines() {
  unsigned first = paintedLines, end = recordedLines;
  if (first >= end) return;
  int top = topScanLine();
  int moved = top - paintedTop;
  paintedTop = top;
  paintedLines = end;
  if (moved == 0 || first != 0 || end != hw::DISPLAYED_LINES) {
    for (unsigned line = first; line < end; ++line)
      if (paintLine(line)) ++picture.lineChanges[line];
    return;
  }
  // A row's count goes up when it shows other pixels than before the turn.
  for (unsigned line = 0; line < end; ++line)
    if (!showsRecord(line)) ++picture.lineChanges[line];
  turnRing(moved);
  for (unsigned line = 0; line < end; ++line) {
    scanLines[line].paintedRecordAt = scanLines[line].recordedAt;
    drawUnlessHeld(line);
  }
}

// Whether the line's row already shows what its record gives.
bool Vga::showsRecord(unsigned line) {
  const ScanLine& scan = scanLines[line];
  return scan.paintedRecordAt == scan.recordedAt || likeness(ringLineOf(line), scan).whole;
}

// The line's counts of changes say which cells that displayed line fetched;
// a ring line that shows another displayed line compares what it was drawn
// from instead.
void Vga::turnRing(int rows) {
  picture.scroll(rows);
  for (RingLine& held : ringLines) held.pixelsCellsAt = held.numbersCellsAt = NOT_COUNTED;
}

// Paints a line whose record changed since its row was painted; says whether
// the row's pixels were drawn again.
bool Vga::paintLine(unsigned line) {
  ScanLine& scan = scanLines[line];
  if (scan.paintedRecordAt == scan.recordedAt) return false;
  scan.paintedRecordAt = scan.recordedAt;
  return drawUnlessHeld(line);
}

// Draws the line's row from its record unless it shows it already; says
// whether it drew.
bool Vga::drawUnlessHeld(unsigned line) {
  const ScanLine& scan = scanLines[line];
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
    return true;
  }
  held.pixelsCellsAt = cellsAt;  // what it was drawn from is this record
  return false;
}

void Vga::refreshTextColours() {
  const auto& attr = registers.attribute;
  uint8_t mode = attr[hw::ATTRIBUTE_MODE_CONTROL];
  uint8_t select = attr[hw::ATTRIBUTE_COLOR_SELECT];
  for (unsigned c = 0; c < 16; ++c) {
    uint8_t palette = attr[c & attr[hw::ATTRIBUTE_COLOR_PLANE_ENABLE] & COLOUR_MASK];
    unsigned index = mode & MODE_PALETTE_BITS_5_4 ? (palette & COLOUR_MASK) | (select & 0x03) << 4 : palette & DAC_INDEX_MASK;
    textColours[c] = pixelColour(registers.dac[(index | (select & 0x0C) << 4) & registers.pelMask]);
  }
  textColoursStale = false;
}

// Everything a displayed line's pixels depend on, recorded as the beam passes
// the line. A line whose inputs are those it was last drawn with keeps its
// pixels: most frames change nothing.
void Vga::recordLineInputs(unsigned line, LineInputs& in) const {
  bool paletteOn = (registers.attributeIndex & hw::ATTRIBUTE_PALETTE_ADDRESS_SOURCE) != 0 && !screenOff();
  if (!paletteOn) {
    in = LineInputs{};
    recordLineColours(in);
    return;
  }

  const auto& attr = registers.attribute;
  uint8_t mode = attr[hw::ATTRIBUTE_MODE_CONTROL];
  in.paletteOn = true;
  in.unused = 0;
  recordLineColours(in);

  const auto& crtc = registers.crtc;
  unsigned scan = 0;
  uint32_t rowAddress = lineAddress(line, &scan);
  uint8_t panning = latches.panning & PANNING_MASK;
  in.shift = panning < hw::PANNING_NONE_9_DOT ? uint8_t(panning + 1) : 0;
  unsigned cells = fetchedCells(in);
  uint32_t firstCell = rowAddress & CELL_ADDRESS_MASK;
  std::fill(std::begin(in.cells) + 2 * cells, std::end(in.cells), 0);
  if (firstCell + cells <= CELL_ADDRESS_MASK + 1) {
    std::memcpy(in.cells, &vram[2 * firstCell], 2 * cells);
  } else {
    for (unsigned i = 0; i < cells; ++i) {
      uint32_t cell = (firstCell + i) & CELL_ADDRESS_MASK;
      in.cells[2 * i] = vram[2 * cell];
      in.cells[2 * i + 1] = vram[2 * cell + 1];
    }
  }

  // Blinking matters only to a line with an attribute that asks for it: the
  // others keep their inputs, and their pixels, as the blink turns.
  bool blinkEnabled = (mode & hw::ATTRIBUTE_MODE_BLINK) && anyAttributeBlinks(in.cells, FETCHED_CELLS);
  bool blinkOff = (frameNumber / hw::ATTRIBUTE_BLINK_FRAMES) & 1;
  in.backgroundMask = blinkEnabled ? BLINK_BACKGROUND_MASK : COLOUR_MASK;
  in.blinkingBit = blinkEnabled && blinkOff ? BLINK_BIT : 0x00;
  in.ninthFrom = mode & hw::ATTRIBUTE_MODE_LINE_GRAPHICS ? LINE_GRAPHICS_FIRST : NO_CELL_REPEATS;
  in.glyphRow = uint8_t(std::min<unsigned>(scan, VGA_FONT_GLYPH_BYTES));
  in.underline = scan == (crtc[hw::CRTC_UNDERLINE_LOCATION] & SCAN_LINE_MASK);

  uint8_t start = crtc[hw::CRTC_CURSOR_START];
  bool cursorLine = !(start & hw::CURSOR_START_DISABLE) && !((frameNumber / hw::CURSOR_BLINK_FRAMES) & 1) &&
                    (start & SCAN_LINE_MASK) <= scan && scan <= (crtc[hw::CRTC_CURSOR_END] & SCAN_LINE_MASK);
  unsigned cursorCell = uint16_t(registers.cursorLocation() - rowAddress);  // the CRTC compares 16-bit addresses
  in.cursorCell = cursorLine && cursorCell < cells ? uint16_t(cursorCell) : NO_CURSOR;
}

// The row of cells a displayed line shows begins with, after the start
// address and the preset row scan, and the line's scan line within them.
uint32_t Vga::lineAddress(unsigned line, unsigned* scan) const {
  unsigned charHeight = (registers.crtc[hw::CRTC_MAX_SCAN_LINE] & SCAN_LINE_MASK) + 1u;
  unsigned y = line + latches.presetRowScan;
  *scan = y % charHeight;
  return latches.startAddress + (y / charHeight) * 2u * registers.crtc[hw::CRTC_OFFSET];
}

// While the palette is cut off the whole line shows the overscan colour;
// while the screen is off, black.
void Vga::recordLineColours(LineInputs& in) const {
  if (in.paletteOn) {
    std::memcpy(in.colours, textColours, sizeof in.colours);
    in.border = 0;
  } else {
    in.border = screenOff() ? 0 : pixelColour(registers.dac[registers.attribute[hw::ATTRIBUTE_OVERSCAN] & registers.pelMask]);
  }
}

inline const Vga::CellPaint& Vga::cellPaint(const LineInputs& in, uint8_t attribute) {
  CellPaint& paint = cellPaints[attribute];
  if (paint.workedOutAt == paintColourChanges) [[likely]] return paint;
  CellColours numbers = cellColours(in, attribute);
  paint.background = in.colours[numbers.background];
  paint.foreground = in.colours[numbers.foreground];
  paint.difference = paint.background ^ paint.foreground;
  paint.workedOutAt = paintColourChanges;
  return paint;
}

WITH_WIDE_VECTORS void Vga::drawLine(unsigned line, const LineInputs& in) {
  if (std::memcmp(paintColours, in.colours, sizeof paintColours) != 0 || paintBackgroundMask != in.backgroundMask ||
      paintBlinkingBit != in.blinkingBit) {
    std::memcpy(paintColours, in.colours, sizeof paintColours);
    paintBackgroundMask = in.backgroundMask;
    paintBlinkingBit = in.blinkingBit;
    ++paintColourChanges;
  }

  uint32_t* out = picture.row(line);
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
    uint32_t ninth = uint32_t((character & LINE_GRAPHICS_MASK) == in.ninthFrom) & glyph;  // its 8th dot
    p[8] = colours.background ^ (colours.difference & (0u - (ninth & 1)));
  }

  // The cursor and the underline fill whole cell lines in the foreground.
  auto paint = [&](unsigned i) {
    std::fill_n(first + i * CELL_DOTS, CELL_DOTS, cellPaint(in, in.cells[2 * i + 1]).foreground);
  };
  if (in.underline)
    for (unsigned i = 0; i < cells; ++i)
      if ((in.cells[2 * i + 1] & UNDERLINE_ATTRIBUTE_MASK) == UNDERLINE_ATTRIBUTE) paint(i);
  if (in.cursorCell != NO_CURSOR) paint(in.cursorCell);

  if (in.shift) std::memcpy(out, shifted + in.shift, Picture::WIDTH * sizeof(uint32_t));
}

// Each cell's nine dots as colour numbers, two cells to nine bytes, as
// drawLine would colour them.
void Vga::numberDots(unsigned line, const LineInputs& in) {
  unsigned cells = fetchedCells(in);
  const uint8_t* glyphRows = glyphRowsOf(in);
  auto cellDots = [&](unsigned i) {
    uint8_t character = in.cells[2 * i], attribute = in.cells[2 * i + 1];
    CellColours numbers = cellColours(in, attribute);
    uint64_t background = numbers.background, foreground = numbers.foreground;
    bool solid = i == in.cursorCell ||
                 (in.underline && (attribute & UNDERLINE_ATTRIBUTE_MASK) == UNDERLINE_ATTRIBUTE);
    if (solid) return foreground * EVERY_NIBBLE;
    uint8_t glyph = glyphRows[character * VGA_FONT_GLYPH_BYTES];
    unsigned ninth = unsigned((character & LINE_GRAPHICS_MASK) == in.ninthFrom) & glyph;  // its 8th dot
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

void Vga::recolourLine(unsigned line, const LineInputs& in) {
  const uint8_t* dots = ringLineOf(line).dotNumbers.data();
  uint32_t* out = picture.row(line);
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
    if (!std::equal(row(y), row(y) + WIDTH, other.row(y))) return false;
  return true;
}

}  // namespace pc
