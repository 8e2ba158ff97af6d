#include "display/scroll.h"

#include "display/access.h"

namespace {

constexpr int8_t SCAN_LINES_PER_ROW = int8_t(hw::CHARACTER_HEIGHT);
constexpr uint16_t PIXELS_PER_CELL = uint16_t(hw::DOTS_PER_CHARACTER);

// One 16-bit write to the CRTC index port sets register `index` to `value`.
constexpr uint16_t crtcWord(uint8_t index, uint8_t value) { return uint16_t(value << 8 | index); }

void writeStartAddress(uint16_t startAddress) {
  portOutWord(hw::VGA_CRTC_INDEX, crtcWord(hw::CRTC_START_ADDRESS_HIGH, uint8_t(startAddress >> 8)));
  portOutWord(hw::VGA_CRTC_INDEX, crtcWord(hw::CRTC_START_ADDRESS_LOW, uint8_t(startAddress)));
}

void writePresetRowScan(uint8_t scanLine) {
  portOutWord(hw::VGA_CRTC_INDEX, crtcWord(hw::CRTC_PRESET_ROW_SCAN, scanLine));
}

// The register words are formed here, when the top row changes, so that the
// write after the retrace has only the two port accesses left to do.
void formStartAddressWords() {
  displayOrigin.startAddressHighWord =
      crtcWord(hw::CRTC_START_ADDRESS_HIGH, uint8_t(displayOrigin.startAddress >> 8));
  displayOrigin.startAddressLowWord =
      crtcWord(hw::CRTC_START_ADDRESS_LOW, uint8_t(displayOrigin.startAddress));
}

// The BIOS keeps the active page's start offset in bytes; only its low byte
// follows the top row.
void renewStartAddress() {
  displayOrigin.startAddress = uint16_t(displayOrigin.topRow * ROW_CELLS);
  pokeByte(BIOS_DATA_SEGMENT, hw::BDA_PAGE_OFFSET, uint8_t(2 * displayOrigin.startAddress));
  formStartAddressWords();
}

}  // namespace

void resetDisplayOrigin() {
  displayOrigin.topRow = 0;
  displayOrigin.presetRowScan = 0;
  displayOrigin.startAddress = 0;
  formStartAddressWords();
}

void moveDisplayOrigin(int16_t delta) {
  displayOrigin.presetRowScan = int8_t(displayOrigin.presetRowScan + delta);
  if (displayOrigin.presetRowScan >= SCAN_LINES_PER_ROW) {
    displayOrigin.presetRowScan = int8_t(displayOrigin.presetRowScan - SCAN_LINES_PER_ROW);
    displayOrigin.topRow++;
    renewStartAddress();
  }
  if (displayOrigin.presetRowScan < 0) {
    displayOrigin.presetRowScan = int8_t(displayOrigin.presetRowScan + SCAN_LINES_PER_ROW);
    displayOrigin.topRow--;
    renewStartAddress();
  }
  writeScrollRegisters();
}

// The start address is latched by the CRTC at the start of the vertical retrace
// and the preset row scan at the first line of the frame: written after one
// retrace and at the start of the next, both show in the same frame.
void writeScrollRegisters() {
  waitFrame();
  portOutWord(hw::VGA_CRTC_INDEX, displayOrigin.startAddressHighWord);
  portOutWord(hw::VGA_CRTC_INDEX, displayOrigin.startAddressLowWord);
  waitRetrace();
  writePresetRowScan(uint8_t(displayOrigin.presetRowScan));
}

void setDisplayPosition(uint16_t x, uint16_t y) {
  uint16_t column = x / PIXELS_PER_CELL;
  uint16_t pixel = x % PIXELS_PER_CELL;
  // In 9-dot text, panning 8 shifts by no pixel and 0..7 by one to eight.
  uint8_t panning = pixel == 0 ? hw::PANNING_NONE_9_DOT : uint8_t(pixel - 1);
  uint16_t row = y / uint16_t(SCAN_LINES_PER_ROW);
  uint8_t scanLine = uint8_t(y % uint16_t(SCAN_LINES_PER_ROW));

  waitFrame();
  writeStartAddress(uint16_t(row * ROW_CELLS + column));
  // The read of the status port in this wait also puts the attribute
  // controller's flip-flop in its index state for the two writes below.
  waitRetrace();
  writePresetRowScan(scanLine);
  portOut(hw::VGA_ATTRIBUTE_INDEX_DATA,
          hw::ATTRIBUTE_HORIZONTAL_PANNING | hw::ATTRIBUTE_PALETTE_ADDRESS_SOURCE);
  portOut(hw::VGA_ATTRIBUTE_INDEX_DATA, panning);
}
