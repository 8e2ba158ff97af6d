// The account of what each frame showed, kept as the beam scans it out,
// pictures wanted or not: each displayed row's cells and colours at its
// middle line, every line's colours summed into its row's; at the frame's end
// the cursor as the beam drew it and when the picture can next change.
#include <algorithm>
#include <cstring>

#include "machine/vga/vga.h"

namespace pc {

namespace {

constexpr unsigned ROW_LINES = hw::DISPLAYED_LINES / hw::SCREEN_ROWS;
constexpr unsigned MIDDLE_LINE = ROW_LINES / 2;
constexpr uint32_t CELL_ADDRESS_MASK = hw::DISPLAY_MEMORY_BYTES / 2 - 1;
constexpr uint8_t SCAN_LINE_MASK = 0x1F;
constexpr uint8_t BLINK_BIT = 0x80;
constexpr uint8_t BLINK_BACKGROUND_MASK = 0x07;
constexpr uint8_t COLOUR_MASK = 0x0F;

uint64_t nextTurn(uint64_t frame, uint32_t period) { return (frame / period + 1) * period; }

void addColours(std::array<uint16_t, 3 * 16>& sums, const uint32_t (&colours)[16], unsigned lines) {
  for (unsigned c = 0; c < 16; ++c) {
    sums[3 * c] = uint16_t(sums[3 * c] + lines * (colours[c] >> 16 & 0xFF));
    sums[3 * c + 1] = uint16_t(sums[3 * c + 1] + lines * (colours[c] >> 8 & 0xFF));
    sums[3 * c + 2] = uint16_t(sums[3 * c + 2] + lines * (colours[c] & 0xFF));
  }
}

uint32_t averaged(const std::array<uint16_t, 3 * 16>& sums, unsigned c) {
  auto mean = [&](unsigned k) { return uint32_t(sums[3 * c + k] + ROW_LINES / 2) / ROW_LINES; };
  return mean(0) << 16 | mean(1) << 8 | mean(2);
}

}  // namespace

void Vga::beginAccount() {
  accountedLines = 0;
  accountDue = frameStart;
  changedThisFrame = false;
  for (auto& sums : colourSums) sums.fill(0);
  current.screen.cursorBlinkOn = !((frameNumber / hw::CURSOR_BLINK_FRAMES) & 1);
  current.screen.attributeBlinkOn = !((frameNumber / hw::ATTRIBUTE_BLINK_FRAMES) & 1);
}

// The lines begun by `time` and not yet accounted for showed the display as
// it is now: their colours go into their rows' sums, and a row whose middle
// line is among them records its cells.
void Vga::accountLinesBefore(uint64_t time) {
  uint64_t begun = (time - frameStart) / hw::DOTS_PER_LINE + 1;
  unsigned target = unsigned(std::min<uint64_t>(begun, hw::DISPLAYED_LINES));
  if (target <= accountedLines) return;
  uint32_t colours[16];
  shownColours(colours);
  for (unsigned line = accountedLines; line < target;) {
    unsigned row = line / ROW_LINES;
    unsigned rowEnd = std::min((row + 1) * ROW_LINES, target);
    unsigned middle = row * ROW_LINES + MIDDLE_LINE;
    if (line <= middle && middle < rowEnd) sampleRow(row, middle, colours);
    addColours(colourSums[row], colours, rowEnd - line);
    line = rowEnd;
  }
  accountedLines = target;
  accountDue = target < hw::DISPLAYED_LINES ? frameStart + uint64_t(target) * hw::DOTS_PER_LINE : NEVER;
}

// What the sixteen attribute colours show on a line drawn now: all black
// while the screen is off, all the overscan colour while the palette is cut
// off.
void Vga::shownColours(uint32_t (&colours)[16]) {
  if (screenOff()) {
    std::fill(std::begin(colours), std::end(colours), 0);
    return;
  }
  if (!(registers.attributeIndex & hw::ATTRIBUTE_PALETTE_ADDRESS_SOURCE)) {
    std::fill(std::begin(colours), std::end(colours),
              pixelColour(registers.dac[registers.attribute[hw::ATTRIBUTE_OVERSCAN] & registers.pelMask]));
    return;
  }
  if (textColoursStale) refreshTextColours();
  std::memcpy(colours, textColours, sizeof colours);
}

void Vga::sampleRow(unsigned row, unsigned line, const uint32_t (&colours)[16]) {
  ShownRow& shown = current.screen.rows[row];
  unsigned scan = 0;
  uint32_t address = lineAddress(line, &scan);
  uint32_t first = address & CELL_ADDRESS_MASK;
  if (first + hw::SCREEN_COLUMNS <= CELL_ADDRESS_MASK + 1) {
    std::memcpy(shown.cells.data(), &vram[2 * first], shown.cells.size());
  } else {
    for (unsigned column = 0; column < hw::SCREEN_COLUMNS; ++column) {
      uint32_t cell = (first + column) & CELL_ADDRESS_MASK;
      shown.cells[2 * column] = vram[2 * cell];
      shown.cells[2 * column + 1] = vram[2 * cell + 1];
    }
  }
  std::copy(std::begin(colours), std::end(colours), shown.colours.begin());
  bool blinkEnabled = registers.attribute[hw::ATTRIBUTE_MODE_CONTROL] & hw::ATTRIBUTE_MODE_BLINK;
  shown.backgroundMask = blinkEnabled ? BLINK_BACKGROUND_MASK : COLOUR_MASK;
  shown.blinkingBit = blinkEnabled && !current.screen.attributeBlinkOn ? BLINK_BIT : 0;
  rowFetches[row] = {address, registers.cursorLocation(), registers.crtc[hw::CRTC_CURSOR_START], registers.crtc[hw::CRTC_CURSOR_END]};
}

void Vga::finishAccount() {
  ShownScreen& screen = current.screen;
  for (unsigned row = 0; row < hw::SCREEN_ROWS; ++row)
    for (unsigned c = 0; c < 16; ++c) screen.rows[row].blendedColours[c] = averaged(colourSums[row], c);

  // The cursor shows in the first row whose middle line fetched its cell
  // (the CRTC compares 16-bit addresses); its registers are those of that
  // moment, or of the last row's when it shows in none.
  ShownCursor cursor;
  const RowFetch* drawn = &rowFetches.back();
  for (unsigned row = 0; row < hw::SCREEN_ROWS; ++row) {
    uint16_t column = uint16_t(rowFetches[row].cursorLocation - rowFetches[row].address);
    if (column >= hw::SCREEN_COLUMNS) continue;
    cursor.onScreen = true;
    cursor.row = uint8_t(row);
    cursor.column = uint8_t(column);
    drawn = &rowFetches[row];
    break;
  }
  cursor.location = drawn->cursorLocation;
  cursor.startRegister = drawn->cursorStart;
  cursor.endRegister = drawn->cursorEnd;
  unsigned charHeight = (registers.crtc[hw::CRTC_MAX_SCAN_LINE] & SCAN_LINE_MASK) + 1u;
  unsigned firstLine = cursor.startRegister & SCAN_LINE_MASK, lastLine = cursor.endRegister & SCAN_LINE_MASK;
  cursor.shaped = !(cursor.startRegister & hw::CURSOR_START_DISABLE) && firstLine <= lastLine && firstLine < charHeight;
  cursor.lit = cursor.onScreen && cursor.shaped && screen.cursorBlinkOn;
  screen.cursor = cursor;
  current.cursor = {uint8_t(cursor.location / hw::SCREEN_COLUMNS), uint8_t(cursor.location % hw::SCREEN_COLUMNS),
                    cursor.startRegister, cursor.endRegister};

  bool latchesMove = latches.nextStartAddress != latches.startAddress || registers.startAddress() != latches.startAddress ||
                     (registers.crtc[hw::CRTC_PRESET_ROW_SCAN] & hw::PRESET_ROW_SCAN_MASK) != latches.presetRowScan ||
                     registers.attribute[hw::ATTRIBUTE_HORIZONTAL_PANNING] != latches.panning ||
                     decodedMapSegment() != latches.mapSegment;
  if (changedThisFrame || latchesMove) {
    screen.nextChange = frameNumber + 1;
    return;
  }
  screen.nextChange = ShownScreen::NEVER_CHANGES;
  if (cursor.onScreen && cursor.shaped) screen.nextChange = nextTurn(frameNumber, hw::CURSOR_BLINK_FRAMES);
  uint64_t attributeTurn = nextTurn(frameNumber, hw::ATTRIBUTE_BLINK_FRAMES);
  if (attributeTurn < screen.nextChange && blinkingShown(screen)) screen.nextChange = attributeTurn;
}

// Whether a character the frame showed blinks. Besides the rows recorded at
// their middle lines, a picture moved by the preset row scan shows part of
// one more row at its top or bottom.
bool Vga::blinkingShown(const ShownScreen& screen) const {
  if (!(registers.attribute[hw::ATTRIBUTE_MODE_CONTROL] & hw::ATTRIBUTE_MODE_BLINK)) return false;
  for (const ShownRow& row : screen.rows)
    if (anyAttributeBlinks(row.cells.data(), hw::SCREEN_COLUMNS)) return true;
  for (unsigned line : {0u, hw::DISPLAYED_LINES - 1}) {
    unsigned scan = 0;
    uint32_t first = lineAddress(line, &scan);
    for (unsigned column = 0; column < hw::SCREEN_COLUMNS; ++column)
      if (vram[2 * ((first + column) & CELL_ADDRESS_MASK) + 1] & BLINK_BIT) return true;
  }
  return false;
}

}  // namespace pc
