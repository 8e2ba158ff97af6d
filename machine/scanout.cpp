// Scan-out: each displayed line is drawn from display memory, the registers
// and the DAC as they are when the beam reaches it.
#include <algorithm>
#include <cstring>

#include "machine/machine_impl.h"
#include "machine/vga_font.h"

namespace pc {

namespace {

constexpr unsigned CELL_DOTS = hw::DOTS_PER_CHARACTER;
constexpr unsigned FETCHED_CELLS = hw::SCREEN_COLUMNS + 1;  // one more while panned
constexpr uint32_t CELL_ADDRESS_MASK = hw::DISPLAY_MEMORY_BYTES / 2 - 1;
constexpr uint8_t LINE_GRAPHICS_FIRST = 0xC0;  // C0h..DFh repeat their 8th column
constexpr uint8_t LINE_GRAPHICS_MASK = 0xE0;
constexpr uint8_t UNDERLINE_ATTRIBUTE_MASK = 0x77, UNDERLINE_ATTRIBUTE = 0x01;
constexpr uint8_t MODE_PALETTE_BITS_5_4 = 0x80;  // attribute 10h bit 7
constexpr uint8_t SCAN_LINE_MASK = 0x1F;

// For each glyph row byte, the 8 dots as all-ones (foreground) or zero masks.
struct GlyphMasks {
  uint32_t dots[256][8];
  constexpr GlyphMasks() : dots() {
    for (unsigned byte = 0; byte < 256; ++byte)
      for (unsigned dot = 0; dot < 8; ++dot) dots[byte][dot] = byte & (0x80u >> dot) ? ~0u : 0u;
  }
};
constexpr GlyphMasks GLYPH_MASKS;

uint32_t expand(Rgb6 c) {
  auto eight = [](uint8_t v) { return uint32_t((v << 2) | (v >> 4)); };
  return eight(c.r) << 16 | eight(c.g) << 8 | eight(c.b);
}

}  // namespace

void Machine::Impl::drawLinesBefore(uint64_t time) {
  uint64_t begun = (time - frameStart) / hw::DOTS_PER_LINE + 1;
  unsigned target = unsigned(std::min<uint64_t>(begun, hw::DISPLAYED_LINES));
  while (drawnLines < target) drawLine(drawnLines++);
}

void Machine::Impl::drawLine(unsigned line) {
  uint32_t* out = &picture.pixels[size_t(line) * Picture::WIDTH];
  const auto& attr = vga.attribute;
  auto colourOf = [&](unsigned dacIndex) { return expand(vga.dac[dacIndex & vga.pelMask]); };
  if (!(vga.attributeIndex & hw::ATTRIBUTE_PALETTE_ADDRESS_SOURCE)) {
    std::fill_n(out, Picture::WIDTH, colourOf(attr[hw::ATTRIBUTE_OVERSCAN]));
    return;
  }

  uint32_t colours[16];
  uint8_t select = attr[hw::ATTRIBUTE_COLOR_SELECT];
  for (unsigned c = 0; c < 16; ++c) {
    uint8_t palette = attr[c & attr[hw::ATTRIBUTE_COLOR_PLANE_ENABLE] & 0x0F];
    unsigned index = attr[hw::ATTRIBUTE_MODE_CONTROL] & MODE_PALETTE_BITS_5_4
                         ? (palette & 0x0F) | (select & 0x03) << 4
                         : palette & 0x3F;
    colours[c] = colourOf(index | (select & 0x0C) << 4);
  }

  const auto& crtc = vga.crtc;
  unsigned charHeight = (crtc[hw::CRTC_MAX_SCAN_LINE] & SCAN_LINE_MASK) + 1u;
  unsigned y = line + latches.presetRowScan;
  unsigned scan = y % charHeight;
  uint32_t rowAddress = latches.startAddress + (y / charHeight) * 2u * crtc[hw::CRTC_OFFSET];

  uint8_t panning = latches.panning & 0x0F;
  unsigned shift = panning < hw::PANNING_NONE_9_DOT ? panning + 1u : 0u;
  unsigned cells = shift ? FETCHED_CELLS : hw::SCREEN_COLUMNS;

  uint8_t mode = attr[hw::ATTRIBUTE_MODE_CONTROL];
  bool blinkEnabled = mode & hw::ATTRIBUTE_MODE_BLINK;
  bool blinkOff = (frameNumber / hw::ATTRIBUTE_BLINK_FRAMES) & 1;
  bool lineGraphics = mode & hw::ATTRIBUTE_MODE_LINE_GRAPHICS;
  uint8_t cursorStart = crtc[hw::CRTC_CURSOR_START] & SCAN_LINE_MASK;
  uint8_t cursorEnd = crtc[hw::CRTC_CURSOR_END] & SCAN_LINE_MASK;
  bool cursorLine = !(crtc[hw::CRTC_CURSOR_START] & hw::CURSOR_START_DISABLE) &&
                    !((frameNumber / hw::CURSOR_BLINK_FRAMES) & 1) && cursorStart <= scan && scan <= cursorEnd;
  uint16_t cursorAddress = vga.cursorLocation();
  bool underlineLine = scan == (crtc[hw::CRTC_UNDERLINE_LOCATION] & SCAN_LINE_MASK);

  uint32_t pixels[FETCHED_CELLS * CELL_DOTS];
  uint32_t* p = pixels;
  for (unsigned i = 0; i < cells; ++i, p += CELL_DOTS) {
    uint32_t address = rowAddress + i;
    uint32_t cell = address & CELL_ADDRESS_MASK;
    uint8_t character = vram[2 * cell], attribute = vram[2 * cell + 1];
    unsigned background = blinkEnabled ? (attribute >> 4) & 7 : attribute >> 4;
    unsigned foreground = blinkEnabled && (attribute & 0x80) && blinkOff ? background : attribute & 0x0F;
    uint8_t glyph = scan < VGA_FONT_GLYPH_BYTES ? VGA_FONT[character * VGA_FONT_GLYPH_BYTES + scan] : 0;
    bool solid = (cursorLine && uint16_t(address) == cursorAddress) ||
                 (underlineLine && (attribute & UNDERLINE_ATTRIBUTE_MASK) == UNDERLINE_ATTRIBUTE);
    if (solid) glyph = 0xFF;
    bool ninth = solid || (lineGraphics && (character & LINE_GRAPHICS_MASK) == LINE_GRAPHICS_FIRST && (glyph & 1));
    uint32_t fg = colours[foreground], bg = colours[background], diff = fg ^ bg;
    const uint32_t* masks = GLYPH_MASKS.dots[glyph];
    for (unsigned dot = 0; dot < 8; ++dot) p[dot] = bg ^ (diff & masks[dot]);
    p[8] = ninth ? fg : bg;
  }
  std::memcpy(out, pixels + shift, Picture::WIDTH * sizeof(uint32_t));
}

}  // namespace pc
