#include "host/terminal/screen_cells.h"

#include "machine/cp437.h"

namespace terminal {
namespace {

constexpr uint32_t CELL_ADDRESS_MASK = hw::DISPLAY_MEMORY_BYTES / 2 - 1;
constexpr uint8_t SCAN_LINE_MASK = 0x1F;
constexpr uint8_t MODE_PALETTE_BITS_5_4 = 0x80;  // attribute 10h bit 7
constexpr unsigned MIDDLE_LINE = hw::CHARACTER_HEIGHT / 2;

// 6-bit DAC components as 8-bit colour, as the scan-out makes them.
uint32_t rgb(pc::Rgb6 c) {
  auto eight = [](uint8_t v) { return uint32_t((v << 2) | (v >> 4)); };
  return eight(c.r) << 16 | eight(c.g) << 8 | eight(c.b);
}

bool blankGlyph(uint8_t code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

// The DAC entry each of the 16 attribute colours shows, as mode 3's attribute
// controller maps it.
std::array<uint8_t, 16> colourEntries(const pc::Machine& machine) {
  std::array<uint8_t, 16> entries{};
  uint8_t mode = machine.attributeRegister(hw::ATTRIBUTE_MODE_CONTROL);
  uint8_t select = machine.attributeRegister(hw::ATTRIBUTE_COLOR_SELECT);
  uint8_t planes = machine.attributeRegister(hw::ATTRIBUTE_COLOR_PLANE_ENABLE);
  for (unsigned c = 0; c < 16; ++c) {
    uint8_t palette = machine.attributeRegister(uint8_t(c & planes & 0x0F));
    unsigned index = mode & MODE_PALETTE_BITS_5_4 ? (palette & 0x0F) | (select & 0x03) << 4 : palette & 0x3F;
    entries[c] = uint8_t(index | (select & 0x0C) << 4);
  }
  return entries;
}

// The cursor's cell address, when the VGA shows a cursor.
std::optional<uint16_t> cursorAddress(const pc::Machine& machine) {
  uint8_t start = machine.crtcRegister(hw::CRTC_CURSOR_START);
  uint8_t end = machine.crtcRegister(hw::CRTC_CURSOR_END);
  if ((start & hw::CURSOR_START_DISABLE) || (start & SCAN_LINE_MASK) > (end & SCAN_LINE_MASK)) return std::nullopt;
  return uint16_t(machine.crtcRegister(hw::CRTC_CURSOR_LOCATION_HIGH) << 8 |
                  machine.crtcRegister(hw::CRTC_CURSOR_LOCATION_LOW));
}

}  // namespace

CellGrid sampleScreen(const pc::Machine& machine, const pc::FrameRecord& frame) {
  CellGrid grid;
  const uint8_t* memory = machine.displayMemory();
  auto entries = colourEntries(machine);
  uint8_t mode = machine.attributeRegister(hw::ATTRIBUTE_MODE_CONTROL);
  bool blinkEnabled = mode & hw::ATTRIBUTE_MODE_BLINK;
  bool blinkOff = (frame.number / hw::ATTRIBUTE_BLINK_FRAMES) & 1;
  uint8_t backgroundMask = blinkEnabled ? 0x07 : 0x0F;
  uint8_t blinkingBit = blinkEnabled && blinkOff ? 0x80 : 0x00;
  unsigned charHeight = (machine.crtcRegister(hw::CRTC_MAX_SCAN_LINE) & SCAN_LINE_MASK) + 1u;
  unsigned rowCells = 2u * machine.crtcRegister(hw::CRTC_OFFSET);
  auto cursor = cursorAddress(machine);

  std::array<pc::Rgb6, 256> dac = frame.dac;
  size_t nextWrite = 0;
  for (unsigned row = 0; row < CellGrid::ROWS; ++row) {
    unsigned line = row * hw::CHARACTER_HEIGHT + MIDDLE_LINE;
    for (; nextWrite < frame.writes.size() && frame.writes[nextWrite].line <= line; ++nextWrite)
      dac[frame.writes[nextWrite].entry] = frame.writes[nextWrite].value;
    uint32_t rowAddress = frame.startAddress + (line + frame.presetRowScan) / charHeight * rowCells;
    for (unsigned column = 0; column < CellGrid::COLUMNS; ++column) {
      uint32_t address = (rowAddress + column) & CELL_ADDRESS_MASK;
      uint8_t code = memory[2 * address], attribute = memory[2 * address + 1];
      unsigned background = (attribute >> 4) & backgroundMask;
      unsigned foreground = attribute & blinkingBit ? background : attribute & 0x0F;
      Cell& cell = grid.cells[row * CellGrid::COLUMNS + column];
      cell.background = rgb(dac[entries[background]]);
      cell.foreground = rgb(dac[entries[foreground]]);
      if (blankGlyph(code) || cell.foreground == cell.background) {
        cell.foreground = cell.background;
      } else {
        cell.character = pc::cp437ToUnicode(code);
      }
    }
    uint16_t offset = cursor ? uint16_t(*cursor - rowAddress) : 0xFFFF;
    if (!grid.cursor && offset < CellGrid::COLUMNS) grid.cursor = CursorCell{row, offset};
  }
  return grid;
}

}  // namespace terminal
