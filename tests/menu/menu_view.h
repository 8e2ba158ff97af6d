// What the menu screen in display memory shows: the entry fields' attributes
// and the description strip's characters.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/screens.h"
#include "display/access.h"
#include "menu/menu.h"

namespace menu_view {

constexpr int FIELD_CELLS = FIELD_LAST_COLUMN - FIELD_FIRST_COLUMN + 1;

inline uint32_t cellByte(int row, int column) { return uint32_t(row) * ROW_BYTES + uint32_t(column) * 2; }

// The attribute bytes of columns `first`..`last` of the entry with menuRow `entry`.
inline std::vector<uint8_t> attributes(const uint8_t* memory, int entry, int first = FIELD_FIRST_COLUMN,
                                       int last = FIELD_LAST_COLUMN) {
  std::vector<uint8_t> bytes;
  for (int column = first; column <= last; ++column) bytes.push_back(memory[cellByte(entry - 1, column) + 1]);
  return bytes;
}

inline std::vector<uint8_t> field(uint8_t attribute) { return std::vector<uint8_t>(FIELD_CELLS, attribute); }

inline std::string strip(const uint8_t* memory) {
  std::string text;
  for (int column = 0; column < MENU_DESCRIPTION_LENGTH; ++column)
    text += char(memory[cellByte(DESCRIPTION_ROW, column)]);
  return text;
}

inline std::string descriptionsFrom(int offset) { return std::string(menuDescriptions + offset, MENU_DESCRIPTION_LENGTH); }

// The offset in the descriptions at which the strip shows the entry's own
// line: the entries on rows 8 to 13 have lines 0 to 5 of 80 characters each.
inline int restingOffset(int entry) {
  struct Resting {
    int entry, offset;
  };
  constexpr Resting RESTING[] = {{8, 0}, {9, 80}, {10, 160}, {11, 240}, {12, 320}, {13, 400}};
  for (const Resting& resting : RESTING)
    if (resting.entry == entry) return resting.offset;
  throw std::out_of_range("no menu entry on row " + std::to_string(entry));
}

}  // namespace menu_view
