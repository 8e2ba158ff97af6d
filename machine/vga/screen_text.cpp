// The shown screen and the decoded window as UTF-8 text, one line a row.
#include "machine/vga/screen_text.h"

#include <algorithm>

#include "machine/cp437.h"
#include "machine/hardware.h"

namespace pc {

namespace {

constexpr uint8_t BLANK_FF = 0xFF;  // code page 437's other blank, shown as a non-breaking space

bool blank(uint8_t character) { return character == 0x00 || character == ' ' || character == BLANK_FF; }

// The cells up to the last that shows a character.
unsigned shownColumns(const uint8_t* cells, unsigned columns) {
  while (columns > 0 && blank(cells[2 * (columns - 1)])) --columns;
  return columns;
}

void appendLine(std::string& text, const uint8_t* cells, unsigned columns) {
  text += rowText(cells, shownColumns(cells, columns));
  text += '\n';
}

// Cells the CPU reaches through the window at `segment`.
uint32_t windowCells(uint16_t segment) {
  uint32_t bytes = segment == hw::SEGMENT_TEXT_WINDOW ? hw::TEXT_WINDOW_BYTES : hw::TEXT_MEMORY_BYTES;
  return bytes / 2;
}

}  // namespace

std::string rowText(const uint8_t* cells, unsigned columns) {
  std::string text;
  for (unsigned column = 0; column < columns; ++column) appendUtf8(text, cp437ToUnicode(cells[2 * column]));
  return text;
}

std::string screenText(const ShownScreen& screen) {
  std::string text;
  for (const ShownRow& row : screen.rows) appendLine(text, row.cells.data(), hw::SCREEN_COLUMNS);
  return text;
}

std::string windowText(const FrameRecord& frame, const uint8_t* displayMemory) {
  uint32_t cells = windowCells(frame.mapSegment);
  while (cells > 0 && blank(displayMemory[2 * (cells - 1)])) --cells;
  std::string text;
  for (uint32_t first = 0; first < cells; first += hw::SCREEN_COLUMNS)
    appendLine(text, displayMemory + 2 * first, std::min(hw::SCREEN_COLUMNS, cells - first));
  return text;
}

}  // namespace pc
