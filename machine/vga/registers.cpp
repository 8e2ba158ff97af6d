// The VGA's registers and display memory as the program writes them through
// the ports and the memory map, and the latches of each frame. Every change
// that can reach the display first lets the scan-out and the account catch
// up to the moment of the change.
#include <algorithm>

#include "machine/vga/vga.h"

namespace pc {

namespace {

constexpr uint32_t VIDEO_FIRST_BYTE = 0xA0000;
constexpr uint32_t VIDEO_END_BYTE = 0xC0000;
constexpr uint8_t CRTC_LAST_PROTECTED = 0x07;
constexpr uint8_t OVERFLOW_LINE_COMPARE_BIT = 0x10;  // the one bit of 07h protection spares
constexpr uint8_t DAC_STATE_READING = 0x03;
constexpr uint8_t DAC_COMPONENT_MASK = 0x3F;         // 6-bit components
constexpr uint8_t ATTRIBUTE_INDEX_MASK = 0x1F;       // the register number of an index write
constexpr uint8_t ATTRIBUTE_INDEX_WRITE_MASK = 0x3F; // ... with the palette address source bit
constexpr uint8_t GRAPHICS_MEMORY_MAP_B000_32K = 0x08;
constexpr uint16_t SEGMENT_MONO_TEXT = 0xB000;

}  // namespace

Vga::Vga(InMemoryOf reused)
    : vram(std::move(reused.old.vram)),
      picture(std::move(reused.old.picture)),
      scanLines(std::move(reused.old.scanLines)),
      ringLines(std::move(reused.old.ringLines)) {
  std::fill(vram.begin(), vram.end(), 0);
  picture.clear();
  for (uint64_t& changes : picture.lineChanges) ++changes;  // the pixels are cleared
  // Every line is recorded and drawn afresh.
  std::fill(scanLines.begin(), scanLines.end(), ScanLine{});
  std::fill(ringLines.begin(), ringLines.end(), RingLine{});
}

// ---- ports ---------------------------------------------------------------------

uint8_t Vga::read(uint16_t port) {
  switch (port) {
    case hw::VGA_ATTRIBUTE_INDEX_DATA:
      return registers.attributeIndex;
    case hw::VGA_ATTRIBUTE_DATA_READ: {
      uint8_t index = registers.attributeIndex & ATTRIBUTE_INDEX_MASK;
      return index < registers.attribute.size() ? registers.attribute[index] : 0;
    }
    case hw::VGA_MISC_OUTPUT_READ:
      return registers.miscOutput;
    case hw::VGA_SEQUENCER_INDEX:
      return registers.sequencerIndex;
    case hw::VGA_SEQUENCER_DATA:
      return registers.sequencerIndex < registers.sequencer.size() ? registers.sequencer[registers.sequencerIndex] : 0;
    case hw::VGA_DAC_PEL_MASK:
      return registers.pelMask;
    case hw::VGA_DAC_READ_INDEX:
      return registers.dacReading ? DAC_STATE_READING : 0;
    case hw::VGA_DAC_WRITE_INDEX:
      return registers.dacWriteIndex;
    case hw::VGA_DAC_DATA:
      return readDacData();
    case hw::VGA_GRAPHICS_INDEX:
      return registers.graphicsIndex;
    case hw::VGA_GRAPHICS_DATA:
      return registers.graphicsIndex < registers.graphics.size() ? registers.graphics[registers.graphicsIndex] : 0;
    case hw::VGA_CRTC_INDEX:
      return registers.crtcIndex;
    case hw::VGA_CRTC_DATA:
      return registers.crtcIndex < registers.crtc.size() ? registers.crtc[registers.crtcIndex] : 0;
    default:
      return NOTHING_DECODED;
  }
}

void Vga::write(uint16_t port, uint8_t value, uint64_t now) {
  switch (port) {
    case hw::VGA_ATTRIBUTE_INDEX_DATA:
      writeAttributePort(value, now);
      break;
    case hw::VGA_MISC_OUTPUT_WRITE:
      registers.miscOutput = value;
      break;
    case hw::VGA_SEQUENCER_INDEX:
      registers.sequencerIndex = value;
      break;
    case hw::VGA_SEQUENCER_DATA:
      if (registers.sequencerIndex < registers.sequencer.size()) {
        catchUp(now);  // the screen may go off or on
        registers.sequencer[registers.sequencerIndex] = value;
      }
      break;
    case hw::VGA_DAC_PEL_MASK:
      catchUpColours(now);
      registers.pelMask = value;
      textColoursStale = true;
      break;
    case hw::VGA_DAC_READ_INDEX:
      registers.dacReadIndex = value;
      registers.dacReadComponent = 0;
      registers.dacReading = true;
      break;
    case hw::VGA_DAC_WRITE_INDEX:
      registers.dacWriteIndex = value;
      registers.dacWriteComponent = 0;
      registers.dacReading = false;
      break;
    case hw::VGA_DAC_DATA:
      writeDacData(value, now);
      break;
    case hw::VGA_GRAPHICS_INDEX:
      registers.graphicsIndex = value;
      break;
    case hw::VGA_GRAPHICS_DATA:
      setGraphics(registers.graphicsIndex, value, now);
      break;
    case hw::VGA_CRTC_INDEX:
      registers.crtcIndex = value;
      break;
    case hw::VGA_CRTC_DATA:
      setCrtc(registers.crtcIndex, value, now);
      break;
    default:
      break;  // not a port of the VGA's
  }
}

void Vga::setCrtc(uint8_t index, uint8_t value, uint64_t now) {
  if (index >= registers.crtc.size()) return;
  if (index <= CRTC_LAST_PROTECTED && (registers.crtc[hw::CRTC_VERTICAL_RETRACE_END] & hw::CRTC_PROTECT)) {
    if (index != CRTC_LAST_PROTECTED) return;
    value = uint8_t((registers.crtc[index] & ~OVERFLOW_LINE_COMPARE_BIT) | (value & OVERFLOW_LINE_COMPARE_BIT));
  }
  catchUp(now);
  registers.crtc[index] = value;
}

void Vga::setGraphics(uint8_t index, uint8_t value, uint64_t now) {
  if (index >= registers.graphics.size()) return;
  catchUp(now);
  registers.graphics[index] = value;
}

void Vga::setAttribute(uint8_t index, uint8_t value, uint64_t now) {
  if (index >= registers.attribute.size()) return;
  catchUp(now);
  registers.attribute[index] = value;
  textColoursStale = true;
}

void Vga::writeAttributePort(uint8_t value, uint64_t now) {
  if (registers.attributeExpectsData) {
    setAttribute(registers.attributeIndex & ATTRIBUTE_INDEX_MASK, value, now);
  } else {
    catchUp(now);  // the palette address source bit blanks or shows the picture
    registers.attributeIndex = value & ATTRIBUTE_INDEX_WRITE_MASK;
  }
  registers.attributeExpectsData = !registers.attributeExpectsData;
}

void Vga::writeDacData(uint8_t value, uint64_t now) {
  registers.dacPending[registers.dacWriteComponent++] = value & DAC_COMPONENT_MASK;
  if (registers.dacWriteComponent < 3) return;
  registers.dacWriteComponent = 0;
  commitDac(registers.dacWriteIndex++, {registers.dacPending[0], registers.dacPending[1], registers.dacPending[2]}, now);
}

uint8_t Vga::readDacData() {
  const Rgb6& entry = registers.dac[registers.dacReadIndex];
  uint8_t component = registers.dacReadComponent == 0 ? entry.r : registers.dacReadComponent == 1 ? entry.g : entry.b;
  if (++registers.dacReadComponent == 3) {
    registers.dacReadComponent = 0;
    ++registers.dacReadIndex;
  }
  return component;
}

// The new value shows from the first line whose pixels begin after now; a
// change too late for line 399 is the next frame's starting palette. Writing
// an entry's own value again changes nothing, on the screen or in the record.
void Vga::commitDac(uint8_t entry, Rgb6 value, uint64_t now) {
  if (registers.dac[entry] == value) return;
  catchUpColours(now);
  registers.dac[entry] = value;
  textColoursStale = true;
  uint64_t firstLine = (now - frameStart) / hw::DOTS_PER_LINE + 1;
  if (firstLine < hw::DISPLAYED_LINES) current.writes.push_back({uint16_t(firstLine), entry, value});
}

// ---- memory ------------------------------------------------------------------

uint16_t Vga::decodedMapSegment() const {
  switch (registers.graphics[hw::GRAPHICS_MISCELLANEOUS] & hw::GRAPHICS_MEMORY_MAP_MASK) {
    case GRAPHICS_MEMORY_MAP_B000_32K: return SEGMENT_MONO_TEXT;
    case hw::GRAPHICS_MEMORY_MAP_B800_32K: return hw::SEGMENT_TEXT_MEMORY;
    default: return hw::SEGMENT_TEXT_WINDOW;
  }
}

uint8_t* Vga::videoByte(uint32_t address) {
  uint32_t base = uint32_t(decodedMapSegment()) * 16;
  uint32_t size = registers.graphics[hw::GRAPHICS_MISCELLANEOUS] & hw::GRAPHICS_MEMORY_MAP_MASK
                      ? (base == VIDEO_FIRST_BYTE ? hw::TEXT_WINDOW_BYTES : hw::TEXT_MEMORY_BYTES)
                      : VIDEO_END_BYTE - VIDEO_FIRST_BYTE;
  if (address < base || address >= base + size) return nullptr;
  return &vram[(address - base) & (hw::DISPLAY_MEMORY_BYTES - 1)];
}

uint8_t Vga::readMemory(uint32_t address) {
  const uint8_t* byte = videoByte(address);
  return byte ? *byte : NOTHING_DECODED;
}

void Vga::writeMemory(uint32_t address, uint8_t value, uint64_t now) {
  if (uint8_t* byte = videoByte(address)) {
    catchUp(now);
    *byte = value;
  }
}

// ---- frames ------------------------------------------------------------------

void Vga::beginFrame() {
  latches.startAddress = latches.nextStartAddress;
  latches.presetRowScan = registers.crtc[hw::CRTC_PRESET_ROW_SCAN] & hw::PRESET_ROW_SCAN_MASK;
  latches.panning = registers.attribute[hw::ATTRIBUTE_HORIZONTAL_PANNING];
  latches.mapSegment = decodedMapSegment();
  retraceLatchAt = frameStart + RETRACE_START_DOT;
  recordedLines = paintedLines = 0;
  unsigned blinkPhases = unsigned((frameNumber / hw::CURSOR_BLINK_FRAMES) & 1) |
                         unsigned((frameNumber / hw::ATTRIBUTE_BLINK_FRAMES) & 1) << 1;
  bool sameLatches = latches.startAddress == previousLatches.startAddress &&
                     latches.presetRowScan == previousLatches.presetRowScan &&
                     latches.panning == previousLatches.panning && latches.mapSegment == previousLatches.mapSegment;
  if (!sameLatches || blinkPhases != previousBlinkPhases) {
    ++inputChanges;
    ++cellChanges;
  }
  previousLatches = latches;
  previousBlinkPhases = blinkPhases;

  current.number = frameNumber;
  current.mapSegment = latches.mapSegment;
  current.startAddress = latches.startAddress;
  current.presetRowScan = latches.presetRowScan;
  current.panning = latches.panning;
  current.dac = registers.dac;
  current.writes.clear();
  current.picture = nullptr;
  beginAccount();
}

void Vga::finishFrame() {
  uint64_t end = frameStart + hw::DOTS_PER_FRAME;
  if (picturesWanted) {
    recordLinesBefore(end);
    paintRecordedLines();
  }
  accountLinesBefore(end);
  finishAccount();
  current.picture = picturesWanted ? &picture : nullptr;
  std::swap(last, current);

  frameStart = end;
  ++frameNumber;
  beginFrame();
}

void Vga::latchAtRetrace() {
  latches.nextStartAddress = registers.startAddress();
  retraceLatchAt = NEVER;
}

void Vga::restartFrames() {
  frameStart = 0;
  frameNumber = 0;
  latches.nextStartAddress = registers.startAddress();
  beginFrame();
}

}  // namespace pc
