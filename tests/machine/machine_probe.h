// Small pieces of program for the machine tests: the retrace waits and the
// register writes a program makes, written against the stand-in PC's ports.
#pragma once

#include <cstdint>

#include "machine/hardware.h"
#include "machine/machine.h"

namespace probe {

constexpr uint64_t LINE = hw::DOTS_PER_LINE;
constexpr uint64_t FRAME = hw::DOTS_PER_FRAME;

inline uint8_t status(pc::Machine& m) { return m.in(hw::VGA_INPUT_STATUS_1); }
inline bool inRetrace(pc::Machine& m) { return status(m) & hw::STATUS_VERTICAL_RETRACE; }
inline bool displayOff(pc::Machine& m) { return status(m) & hw::STATUS_DISPLAY_DISABLED; }

inline void waitFrame(pc::Machine& m) {
  while (!inRetrace(m)) {}
  while (inRetrace(m)) {}
}
inline void waitRetraceStart(pc::Machine& m) {
  while (inRetrace(m)) {}
  while (!inRetrace(m)) {}
}
inline void waitRetrace(pc::Machine& m) {
  while (!inRetrace(m)) {}
}

// Where the beam is, as the clock says.
inline uint64_t dotInFrame(const pc::Machine& m) { return m.clock() % FRAME; }
inline uint64_t lineInFrame(const pc::Machine& m) { return dotInFrame(m) / LINE; }

// Lets the clock run on by polls (14 dots each) to `dot` of the current frame.
inline void pollTo(pc::Machine& m, uint64_t dot) {
  while (dotInFrame(m) < dot) status(m);
}

inline void setDac(pc::Machine& m, uint8_t entry, pc::Rgb6 c) {
  m.out(hw::VGA_DAC_WRITE_INDEX, entry);
  m.out(hw::VGA_DAC_DATA, c.r);
  m.out(hw::VGA_DAC_DATA, c.g);
  m.out(hw::VGA_DAC_DATA, c.b);
}

inline void setCrtc(pc::Machine& m, uint8_t index, uint8_t value) {
  m.outWord(hw::VGA_CRTC_INDEX, uint16_t(value << 8 | index));
}

inline void setStartAddress(pc::Machine& m, uint16_t cells) {
  setCrtc(m, hw::CRTC_START_ADDRESS_HIGH, uint8_t(cells >> 8));
  setCrtc(m, hw::CRTC_START_ADDRESS_LOW, uint8_t(cells));
}

inline void setAttribute(pc::Machine& m, uint8_t index, uint8_t value) {
  status(m);  // the flip-flop to "index"
  m.out(hw::VGA_ATTRIBUTE_INDEX_DATA, uint8_t(hw::ATTRIBUTE_PALETTE_ADDRESS_SOURCE | index));
  m.out(hw::VGA_ATTRIBUTE_INDEX_DATA, value);
}

inline void setPanning(pc::Machine& m, uint8_t pan) { setAttribute(m, hw::ATTRIBUTE_HORIZONTAL_PANNING, pan); }

inline void mapTextWindow(pc::Machine& m) {
  m.out(hw::VGA_GRAPHICS_INDEX, hw::GRAPHICS_MISCELLANEOUS);
  m.out(hw::VGA_GRAPHICS_DATA, hw::GRAPHICS_MISC_TEXT_WINDOW);
}

// Cell n of display memory, through whichever window is mapped.
inline void putCell(pc::Machine& m, uint16_t segment, uint32_t cell, uint8_t character, uint8_t attribute) {
  m.write(segment, uint16_t(2 * cell), character);
  m.write(segment, uint16_t(2 * cell + 1), attribute);
}

inline void fillScreen(pc::Machine& m, uint8_t character, uint8_t attribute) {
  for (uint32_t cell = 0; cell < hw::SCREEN_COLUMNS * hw::SCREEN_ROWS; ++cell)
    putCell(m, hw::SEGMENT_TEXT_MEMORY, cell, character, attribute);
}

inline uint32_t rgb(pc::Rgb6 c) {
  auto eight = [](uint8_t v) { return uint32_t(v << 2 | v >> 4); };
  return eight(c.r) << 16 | eight(c.g) << 8 | eight(c.b);
}

inline uint32_t pixel(const pc::Picture& p, unsigned x, unsigned y) { return p.line(y)[x]; }
// Rows [first, end) of a picture, one after another.
inline std::vector<uint32_t> rowsOf(const pc::Picture& p, unsigned first, unsigned end) {
  std::vector<uint32_t> rows;
  for (unsigned y = first; y < end; ++y) rows.insert(rows.end(), p.line(y), p.line(y) + pc::Picture::WIDTH);
  return rows;
}

}  // namespace probe
