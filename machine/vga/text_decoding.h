// How the VGA reads text mode out of its registers and display memory: the
// window the memory map decodes, the character height, where a displayed
// line fetches its cells and the cells themselves, how a cell's attribute
// gives its two colours in the blink phase of the frame, and the sixteen text
// colours the attribute controller, the pel mask and the DAC make. The
// scan-out and the account of the shown screen both read the display so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "machine/hardware.h"
#include "machine/vga/frame.h"
#include "machine/vga/vga_state.h"

namespace pc {

// Cell addresses wrap at the end of display memory.
constexpr uint32_t CELL_ADDRESS_MASK = hw::DISPLAY_MEMORY_BYTES / 2 - 1;

// A DAC entry as a pixel, 0x00RRGGBB: each 6-bit component widened to 8 bits.
inline uint32_t pixelColour(Rgb6 c) {
  auto eight = [](uint8_t v) { return uint32_t((v << 2) | (v >> 4)); };
  return eight(c.r) << 16 | eight(c.g) << 8 | eight(c.b);
}

// The segment of the window the graphics controller's memory map decodes.
inline uint16_t decodedMapSegment(const VgaRegisters& registers) {
  switch (registers.graphics[hw::GRAPHICS_MISCELLANEOUS] & hw::GRAPHICS_MEMORY_MAP_MASK) {
    case hw::GRAPHICS_MEMORY_MAP_B000_32K: return hw::SEGMENT_MONO_TEXT;
    case hw::GRAPHICS_MEMORY_MAP_B800_32K: return hw::SEGMENT_TEXT_MEMORY;
    default: return hw::SEGMENT_TEXT_WINDOW;
  }
}

// Scan lines a character row.
inline unsigned characterHeight(const VgaRegisters& registers) {
  return (registers.crtc[hw::CRTC_MAX_SCAN_LINE] & hw::SCAN_LINE_MASK) + 1u;
}

// Cells from the start of one character row to the start of the next.
inline unsigned rowPitch(const VgaRegisters& registers) { return 2u * registers.crtc[hw::CRTC_OFFSET]; }

// Where a displayed line fetches its cells, after the start address and the
// preset row scan: the address of the first (not yet wrapped), and the
// line's scan line within its character row.
struct LineFetch {
  uint32_t address;
  unsigned scan;
};
inline LineFetch lineFetch(const VgaRegisters& registers, const FrameLatches& latches, unsigned line) {
  unsigned height = characterHeight(registers);
  unsigned y = line + latches.presetRowScan;
  return {latches.startAddress + (y / height) * rowPitch(registers), y % height};
}

// `count` cells from `address` on, character and attribute, into `cells`;
// past the last cell of display memory the fetch goes on from the first.
inline void fetchCells(const uint8_t* memory, uint32_t address, unsigned count, uint8_t* cells) {
  uint32_t first = address & CELL_ADDRESS_MASK;
  if (first + count <= CELL_ADDRESS_MASK + 1) {
    std::memcpy(cells, memory + 2 * first, 2 * count);
    return;
  }
  for (unsigned i = 0; i < count; ++i) {
    uint32_t cell = (first + i) & CELL_ADDRESS_MASK;
    cells[2 * i] = memory[2 * cell];
    cells[2 * i + 1] = memory[2 * cell + 1];
  }
}

// Whether any of `count` cells (character, attribute) has an attribute's
// blink bit set. Eight bytes at a time: a frame's account asks it of every
// displayed row, and the scan-out of every line it records.
inline bool anyAttributeBlinks(const uint8_t* cells, size_t count) {
  constexpr uint64_t ATTRIBUTE_BLINK_BITS = 0x8000800080008000;  // bit 7 of every second byte
  size_t bytes = 2 * count, k = 0;
  uint64_t bits = 0;
  for (; k + sizeof bits <= bytes; k += sizeof bits) {
    uint64_t word;
    std::memcpy(&word, cells + k, sizeof word);
    bits |= word;
  }
  bool tail = false;
  for (k += 1; k < bytes; k += 2) tail |= (cells[k] & hw::CELL_BLINK_BIT) != 0;
  return (bits & ATTRIBUTE_BLINK_BITS) != 0 || tail;
}

// The blinks' phases: the cursor, and the blinking characters, are hidden in
// every second period of their rates.
inline bool cursorBlinkOff(uint64_t frame) { return (frame / hw::CURSOR_BLINK_FRAMES) & 1; }
inline bool attributeBlinkOff(uint64_t frame) { return (frame / hw::ATTRIBUTE_BLINK_FRAMES) & 1; }

// How attributes are read in a blink phase: the bits that choose the
// background (bit 7 is no part of it while blinking is on), and the bit that
// hides the foreground (none but in the off phase).
struct BlinkMasks {
  uint8_t backgroundMask, blinkingBit;
};
inline BlinkMasks blinkMasks(bool blinking, bool off) {
  if (!blinking) return {hw::CELL_BACKGROUND_MASK, 0};
  return {hw::CELL_BLINK_BACKGROUND_MASK, off ? hw::CELL_BLINK_BIT : uint8_t(0)};
}

// The text colours an attribute paints with: its background, and its
// foreground, which is the background while its blinking hides it.
struct CellColours {
  unsigned background, foreground;
};
inline CellColours cellColours(uint8_t attribute, BlinkMasks masks) {
  unsigned background = (attribute >> hw::CELL_BACKGROUND_SHIFT) & masks.backgroundMask;
  return {background, attribute & masks.blinkingBit ? background : attribute & hw::CELL_FOREGROUND_MASK};
}

// The colour of every dot of a line while the palette is cut off.
inline uint32_t overscanColour(const VgaRegisters& registers) {
  return pixelColour(registers.dac[registers.attribute[hw::ATTRIBUTE_OVERSCAN] & registers.pelMask]);
}

// The DAC entry text colour `colour` shows: through its palette register
// (as the colour plane enable lets its bits through) and the colour select.
inline unsigned dacEntryOf(const VgaRegisters& registers, unsigned colour) {
  const auto& attribute = registers.attribute;
  uint8_t select = attribute[hw::ATTRIBUTE_COLOR_SELECT];
  uint8_t palette = attribute[colour & attribute[hw::ATTRIBUTE_COLOR_PLANE_ENABLE] & hw::TEXT_COLOUR_MASK];
  unsigned index = attribute[hw::ATTRIBUTE_MODE_CONTROL] & hw::ATTRIBUTE_MODE_PALETTE_BITS_5_4
                       ? (palette & hw::TEXT_COLOUR_MASK) | (select & hw::COLOR_SELECT_BITS_5_4) << 4
                       : palette & hw::PALETTE_DAC_INDEX_MASK;
  return (index | (select & hw::COLOR_SELECT_BITS_7_6) << 4) & registers.pelMask;
}

// The sixteen text colours as pixels, worked out again if anything they come
// from has changed since they last were.
inline const uint32_t (&textColours(const VgaView& vga))[16] {
  TextColours& colours = vga.textColours;
  if (colours.stale) {
    for (unsigned c = 0; c < 16; ++c) colours.pixels[c] = pixelColour(vga.registers.dac[dacEntryOf(vga.registers, c)]);
    colours.stale = false;
  }
  return colours.pixels;
}

}  // namespace pc
