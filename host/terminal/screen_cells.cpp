#include "host/terminal/screen_cells.h"

#include "machine/cp437.h"

namespace terminal {
namespace {

bool blankGlyph(uint8_t code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

}  // namespace

CellGrid sampleScreen(const pc::FrameRecord& frame) {
  CellGrid grid;
  const pc::ShownScreen& screen = frame.screen;
  for (unsigned row = 0; row < CellGrid::ROWS; ++row) {
    for (unsigned column = 0; column < CellGrid::COLUMNS; ++column) {
      pc::ShownCell shown = screen.cell(row, column);
      Cell& cell = grid.cells[row * CellGrid::COLUMNS + column];
      cell.background = shown.blendedBackground;
      cell.foreground = shown.blendedForeground;
      if (blankGlyph(shown.character) || cell.foreground == cell.background) {
        cell.foreground = cell.background;
      } else {
        cell.character = pc::cp437ToUnicode(shown.character);
      }
    }
  }
  const pc::ShownCursor& cursor = screen.cursor;
  if (cursor.onScreen && cursor.shaped) grid.cursor = CursorCell{cursor.row, cursor.column};
  return grid;
}

}  // namespace terminal
