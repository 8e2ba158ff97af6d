// The account of what each frame showed, kept as the beam scans it out,
// pictures wanted or not: each displayed row's cells and colours at its
// middle line, every line's colours summed into its row's; at the frame's end
// the cursor as the beam drew it and when the picture can next change.
#include "machine/vga/shown_screen.h"

#include <algorithm>
#include <cstring>

#include "machine/bus.h"
#include "machine/vga/text_decoding.h"

namespace pc {

namespace {

constexpr unsigned ROW_LINES = hw::DISPLAYED_LINES / hw::SCREEN_ROWS;
constexpr unsigned MIDDLE_LINE = ROW_LINES / 2;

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

// What the sixteen attribute colours show on a line drawn now: all black
// while the screen is off, all the overscan colour while the palette is cut
// off.
void shownColours(const VgaView& vga, uint32_t (&colours)[16]) {
  if (vga.registers.screenOff()) {
    std::fill(std::begin(colours), std::end(colours), 0);
  } else if (vga.registers.paletteCutOff()) {
    std::fill(std::begin(colours), std::end(colours), overscanColour(vga.registers));
  } else {
    std::memcpy(colours, textColours(vga), sizeof colours);
  }
}

bool blinkEnabled(const VgaRegisters& registers) {
  return registers.attribute[hw::ATTRIBUTE_MODE_CONTROL] & hw::ATTRIBUTE_MODE_BLINK;
}

}  // namespace

ShownCell ShownScreen::cell(unsigned row, unsigned column) const {
  const ShownRow& shown = rows[row];
  uint8_t character = shown.cells[2 * column], attribute = shown.cells[2 * column + 1];
  CellColours numbers = cellColours(attribute, {shown.backgroundMask, shown.blinkingBit});
  return {character,
          attribute,
          shown.colours[numbers.foreground],
          shown.colours[numbers.background],
          shown.blendedColours[numbers.foreground],
          shown.blendedColours[numbers.background]};
}

void ShownScreenAccount::begin(const VgaView& vga, FrameRecord& record) {
  accountedLines_ = 0;
  due_ = vga.frameStart;
  changedThisFrame_ = false;
  for (auto& sums : colourSums_) sums.fill(0);
  record.screen.cursorBlinkOn = !cursorBlinkOff(vga.frameNumber);
  record.screen.attributeBlinkOn = !attributeBlinkOff(vga.frameNumber);
}

// The lines begun by `time` and not yet accounted for showed the display as
// it is now: their colours go into their rows' sums, and a row whose middle
// line is among them records its cells.
void ShownScreenAccount::accountLinesBefore(const VgaView& vga, uint64_t time, FrameRecord& record) {
  uint64_t begun = (time - vga.frameStart) / hw::DOTS_PER_LINE + 1;
  unsigned target = unsigned(std::min<uint64_t>(begun, hw::DISPLAYED_LINES));
  if (target <= accountedLines_) return;
  uint32_t colours[16];
  shownColours(vga, colours);
  for (unsigned line = accountedLines_; line < target;) {
    unsigned row = line / ROW_LINES;
    unsigned rowEnd = std::min((row + 1) * ROW_LINES, target);
    unsigned middle = row * ROW_LINES + MIDDLE_LINE;
    if (line <= middle && middle < rowEnd) sampleRow(vga, row, middle, colours, record.screen);
    addColours(colourSums_[row], colours, rowEnd - line);
    line = rowEnd;
  }
  accountedLines_ = target;
  due_ = target < hw::DISPLAYED_LINES ? vga.frameStart + uint64_t(target) * hw::DOTS_PER_LINE : NEVER;
}

void ShownScreenAccount::sampleRow(const VgaView& vga, unsigned row, unsigned line, const uint32_t (&colours)[16],
                                   ShownScreen& screen) {
  const VgaRegisters& registers = vga.registers;
  ShownRow& shown = screen.rows[row];
  LineFetch fetch = lineFetch(registers, vga.latches, line);
  fetchCells(vga.memory, fetch.address, hw::SCREEN_COLUMNS, shown.cells.data());
  std::copy(std::begin(colours), std::end(colours), shown.colours.begin());
  BlinkMasks masks = blinkMasks(blinkEnabled(registers), !screen.attributeBlinkOn);
  shown.backgroundMask = masks.backgroundMask;
  shown.blinkingBit = masks.blinkingBit;
  rowFetches_[row] = {fetch.address, registers.cursorLocation(), registers.crtc[hw::CRTC_CURSOR_START],
                      registers.crtc[hw::CRTC_CURSOR_END]};
}

void ShownScreenAccount::finish(const VgaView& vga, FrameRecord& record) {
  accountLinesBefore(vga, vga.frameStart + hw::DOTS_PER_FRAME, record);
  ShownScreen& screen = record.screen;
  for (unsigned row = 0; row < hw::SCREEN_ROWS; ++row)
    for (unsigned c = 0; c < 16; ++c) screen.rows[row].blendedColours[c] = averaged(colourSums_[row], c);
  finishCursor(vga, record);

  if (changedThisFrame_ || displayChangesNextFrame(vga)) {
    screen.nextChange = vga.frameNumber + 1;
    return;
  }
  screen.nextChange = ShownScreen::NEVER_CHANGES;
  if (screen.cursor.onScreen && screen.cursor.shaped) screen.nextChange = nextTurn(vga.frameNumber, hw::CURSOR_BLINK_FRAMES);
  uint64_t attributeTurn = nextTurn(vga.frameNumber, hw::ATTRIBUTE_BLINK_FRAMES);
  if (attributeTurn < screen.nextChange && blinkingShown(vga, screen)) screen.nextChange = attributeTurn;
}

// The cursor shows in the first row whose middle line fetched its cell (the
// CRTC compares 16-bit addresses); its registers are those of that moment,
// or of the last row's when it shows in none.
void ShownScreenAccount::finishCursor(const VgaView& vga, FrameRecord& record) const {
  ShownCursor cursor;
  const RowFetch* drawn = &rowFetches_.back();
  for (unsigned row = 0; row < hw::SCREEN_ROWS; ++row) {
    uint16_t column = uint16_t(rowFetches_[row].cursorLocation - rowFetches_[row].address);
    if (column >= hw::SCREEN_COLUMNS) continue;
    cursor.onScreen = true;
    cursor.row = uint8_t(row);
    cursor.column = uint8_t(column);
    drawn = &rowFetches_[row];
    break;
  }
  cursor.location = drawn->cursorLocation;
  cursor.startRegister = drawn->cursorStart;
  cursor.endRegister = drawn->cursorEnd;
  unsigned firstLine = cursor.startRegister & hw::SCAN_LINE_MASK, lastLine = cursor.endRegister & hw::SCAN_LINE_MASK;
  cursor.shaped = !(cursor.startRegister & hw::CURSOR_START_DISABLE) && firstLine <= lastLine &&
                  firstLine < characterHeight(vga.registers);
  cursor.lit = cursor.onScreen && cursor.shaped && record.screen.cursorBlinkOn;
  record.screen.cursor = cursor;
  record.cursor = {uint16_t(cursor.location / hw::SCREEN_COLUMNS), uint8_t(cursor.location % hw::SCREEN_COLUMNS),
                   cursor.startRegister, cursor.endRegister};
}

// Whether the next frame is scanned out with other latched values than this
// one: a start address, a preset row scan, a panning or a map written since.
bool ShownScreenAccount::displayChangesNextFrame(const VgaView& vga) const {
  const VgaRegisters& registers = vga.registers;
  const FrameLatches& latches = vga.latches;
  return latches.nextStartAddress != latches.startAddress || registers.startAddress() != latches.startAddress ||
         (registers.crtc[hw::CRTC_PRESET_ROW_SCAN] & hw::PRESET_ROW_SCAN_MASK) != latches.presetRowScan ||
         registers.attribute[hw::ATTRIBUTE_HORIZONTAL_PANNING] != latches.panning ||
         decodedMapSegment(registers) != latches.mapSegment;
}

// Whether a character the frame showed blinks. Besides the rows recorded at
// their middle lines, a picture moved by the preset row scan shows part of
// one more row at its top or bottom.
bool ShownScreenAccount::blinkingShown(const VgaView& vga, const ShownScreen& screen) {
  if (!blinkEnabled(vga.registers)) return false;
  for (const ShownRow& row : screen.rows)
    if (anyAttributeBlinks(row.cells.data(), hw::SCREEN_COLUMNS)) return true;
  for (unsigned line : {0u, hw::DISPLAYED_LINES - 1}) {
    uint8_t cells[2 * hw::SCREEN_COLUMNS];
    fetchCells(vga.memory, lineFetch(vga.registers, vga.latches, line).address, hw::SCREEN_COLUMNS, cells);
    if (anyAttributeBlinks(cells, hw::SCREEN_COLUMNS)) return true;
  }
  return false;
}

}  // namespace pc
