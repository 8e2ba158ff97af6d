// The displayed text screen as terminal cells, from the machine's account of
// what the frame showed. A terminal row stands for the 16 scan lines of a
// text row and can have only one character and one pair of colours a cell,
// so each row shows the cells the beam fetched at its middle scan line, in
// their colours averaged over the row's lines: a row the gliding band
// partly covers shows the band's colours blended in proportion to the lines
// it covers, so the band moves every frame; rows wholly on or off it show
// their colours exactly. The smooth scroll moves as far as whole cells allow.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "machine/hardware.h"
#include "machine/machine.h"

namespace terminal {

struct Cell {
  char32_t character = U' ';  // what to print: a space where the glyph shows nothing
  uint32_t foreground = 0;    // 0xRRGGBB; equal to the background where nothing shows
  uint32_t background = 0;
  bool operator==(const Cell&) const = default;
};

struct CursorCell {
  unsigned row, column;
  bool operator==(const CursorCell&) const = default;
};

struct CellGrid {
  static constexpr unsigned COLUMNS = hw::SCREEN_COLUMNS, ROWS = hw::SCREEN_ROWS;
  std::array<Cell, COLUMNS * ROWS> cells{};
  std::optional<CursorCell> cursor;  // where the VGA shows its cursor, when it shows one (blinking or not)
  const Cell& at(unsigned row, unsigned column) const { return cells[row * COLUMNS + column]; }
};

// The screen frame `frame` showed.
CellGrid sampleScreen(const pc::FrameRecord& frame);

}  // namespace terminal
