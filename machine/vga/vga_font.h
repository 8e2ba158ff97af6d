// The VGA BIOS 8x16 character set in code page 437 order: 16 bytes a glyph,
// top row first, bit 7 the leftmost dot. Generated at build time.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

constexpr unsigned VGA_FONT_BYTES = 4096;
constexpr unsigned VGA_FONT_GLYPH_BYTES = 16;
extern const std::array<uint8_t, VGA_FONT_BYTES> VGA_FONT;

}  // namespace pc
