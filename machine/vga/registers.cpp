// The VGA's registers and display memory as the program writes them through
// the ports and the memory map, and the latches of each frame. Every change
// that can reach the display first lets the scan-out and the account catch
// up to the moment of the change.
#include <algorithm>

#include "machine/vga/text_decoding.h"
#include "machine/vga/vga.h"

namespace pc {

Vga::Vga(InMemoryOf reused) : memory_(std::move(reused.old.memory_)), scanOut_(ScanOut::InMemoryOf{reused.old.scanOut_}) {
  std::fill(memory_.begin(), memory_.end(), 0);
}

// ---- ports ---------------------------------------------------------------------

uint8_t Vga::read(uint16_t port) {
  const VgaRegisters& r = registers_;
  switch (port) {
    case hw::VGA_ATTRIBUTE_INDEX_DATA:
      return r.attributeIndex;
    case hw::VGA_ATTRIBUTE_DATA_READ: {
      uint8_t index = r.attributeIndex & hw::ATTRIBUTE_INDEX_MASK;
      return index < r.attribute.size() ? r.attribute[index] : 0;
    }
    case hw::VGA_MISC_OUTPUT_READ:
      return r.miscOutput;
    case hw::VGA_SEQUENCER_INDEX:
      return r.sequencerIndex;
    case hw::VGA_SEQUENCER_DATA:
      return r.sequencerIndex < r.sequencer.size() ? r.sequencer[r.sequencerIndex] : 0;
    case hw::VGA_DAC_PEL_MASK:
      return r.pelMask;
    case hw::VGA_DAC_READ_INDEX:
      return r.dacReading ? hw::DAC_STATE_READING : 0;
    case hw::VGA_DAC_WRITE_INDEX:
      return r.dacWriteIndex;
    case hw::VGA_DAC_DATA:
      return readDacData();
    case hw::VGA_GRAPHICS_INDEX:
      return r.graphicsIndex;
    case hw::VGA_GRAPHICS_DATA:
      return r.graphicsIndex < r.graphics.size() ? r.graphics[r.graphicsIndex] : 0;
    case hw::VGA_CRTC_INDEX:
      return r.crtcIndex;
    case hw::VGA_CRTC_DATA:
      return r.crtcIndex < r.crtc.size() ? r.crtc[r.crtcIndex] : 0;
    default:
      return NOTHING_DECODED;
  }
}

void Vga::write(uint16_t port, uint8_t value, uint64_t now) {
  VgaRegisters& r = registers_;
  switch (port) {
    case hw::VGA_ATTRIBUTE_INDEX_DATA:
      writeAttributePort(value, now);
      break;
    case hw::VGA_MISC_OUTPUT_WRITE:
      r.miscOutput = value;
      break;
    case hw::VGA_SEQUENCER_INDEX:
      r.sequencerIndex = value;
      break;
    case hw::VGA_SEQUENCER_DATA:
      setSequencer(value, now);
      break;
    case hw::VGA_DAC_PEL_MASK:
      setPelMask(value, now);
      break;
    case hw::VGA_DAC_READ_INDEX:
      r.dacReadIndex = value;
      r.dacReadComponent = 0;
      r.dacReading = true;
      break;
    case hw::VGA_DAC_WRITE_INDEX:
      r.dacWriteIndex = value;
      r.dacWriteComponent = 0;
      r.dacReading = false;
      break;
    case hw::VGA_DAC_DATA:
      writeDacData(value, now);
      break;
    case hw::VGA_GRAPHICS_INDEX:
      r.graphicsIndex = value;
      break;
    case hw::VGA_GRAPHICS_DATA:
      setGraphics(r.graphicsIndex, value, now);
      break;
    case hw::VGA_CRTC_INDEX:
      r.crtcIndex = value;
      break;
    case hw::VGA_CRTC_DATA:
      setCrtc(r.crtcIndex, value, now);
      break;
    default:
      break;  // not a port of the VGA's
  }
}

// While 11h's protect bit is set, 00h..07h keep their values but for 07h's
// bit 8 of the line compare.
void Vga::setCrtc(uint8_t index, uint8_t value, uint64_t now) {
  auto& crtc = registers_.crtc;
  if (index >= crtc.size()) return;
  if (index <= hw::CRTC_OVERFLOW && (crtc[hw::CRTC_VERTICAL_RETRACE_END] & hw::CRTC_PROTECT)) {
    if (index != hw::CRTC_OVERFLOW) return;
    value = uint8_t((crtc[index] & ~hw::OVERFLOW_LINE_COMPARE_BIT_8) | (value & hw::OVERFLOW_LINE_COMPARE_BIT_8));
  }
  beforeChange(now, Change::Cells);
  crtc[index] = value;
}

void Vga::setGraphics(uint8_t index, uint8_t value, uint64_t now) {
  if (index >= registers_.graphics.size()) return;
  beforeChange(now, Change::Cells);
  registers_.graphics[index] = value;
}

void Vga::setSequencer(uint8_t value, uint64_t now) {
  if (registers_.sequencerIndex >= registers_.sequencer.size()) return;
  beforeChange(now, Change::Cells);  // the screen may go off or on
  registers_.sequencer[registers_.sequencerIndex] = value;
}

void Vga::setAttribute(uint8_t index, uint8_t value, uint64_t now) {
  if (index >= registers_.attribute.size()) return;
  beforeChange(now, Change::Cells);
  registers_.attribute[index] = value;
  textColours_.stale = true;
}

void Vga::setPelMask(uint8_t value, uint64_t now) {
  beforeChange(now, Change::Colours);
  registers_.pelMask = value;
  textColours_.stale = true;
}

void Vga::writeAttributePort(uint8_t value, uint64_t now) {
  VgaRegisters& r = registers_;
  if (r.attributeExpectsData) {
    setAttribute(r.attributeIndex & hw::ATTRIBUTE_INDEX_MASK, value, now);
  } else {
    beforeChange(now, Change::Cells);  // the palette address source bit blanks or shows the picture
    r.attributeIndex = value & hw::ATTRIBUTE_INDEX_WRITE_MASK;
  }
  r.attributeExpectsData = !r.attributeExpectsData;
}

void Vga::writeDacData(uint8_t value, uint64_t now) {
  VgaRegisters& r = registers_;
  r.dacPending[r.dacWriteComponent++] = value & hw::DAC_COMPONENT_MASK;
  if (r.dacWriteComponent < 3) return;
  r.dacWriteComponent = 0;
  commitDac(r.dacWriteIndex++, {r.dacPending[0], r.dacPending[1], r.dacPending[2]}, now);
}

uint8_t Vga::readDacData() {
  VgaRegisters& r = registers_;
  const Rgb6& entry = r.dac[r.dacReadIndex];
  uint8_t component = r.dacReadComponent == 0 ? entry.r : r.dacReadComponent == 1 ? entry.g : entry.b;
  if (++r.dacReadComponent == 3) {
    r.dacReadComponent = 0;
    ++r.dacReadIndex;
  }
  return component;
}

// The new value shows from the first line whose pixels begin after now; a
// change too late for line 399 is the next frame's starting palette. Writing
// an entry's own value again changes nothing, on the screen or in the record.
void Vga::commitDac(uint8_t entry, Rgb6 value, uint64_t now) {
  if (registers_.dac[entry] == value) return;
  beforeChange(now, Change::Colours);
  registers_.dac[entry] = value;
  textColours_.stale = true;
  uint64_t firstLine = (now - frameStart_) / hw::DOTS_PER_LINE + 1;
  if (firstLine < hw::DISPLAYED_LINES) current_.writes.push_back({uint16_t(firstLine), entry, value});
}

// ---- memory ------------------------------------------------------------------

uint8_t* Vga::videoByte(uint32_t address) {
  uint32_t base = uint32_t(decodedMapSegment(registers_)) * 16;
  uint32_t size = registers_.graphics[hw::GRAPHICS_MISCELLANEOUS] & hw::GRAPHICS_MEMORY_MAP_MASK
                      ? (base == hw::VIDEO_MEMORY_FIRST_BYTE ? hw::TEXT_WINDOW_BYTES : hw::TEXT_MEMORY_BYTES)
                      : hw::VIDEO_MEMORY_END_BYTE - hw::VIDEO_MEMORY_FIRST_BYTE;
  if (address < base || address >= base + size) return nullptr;
  return &memory_[(address - base) & (hw::DISPLAY_MEMORY_BYTES - 1)];
}

uint8_t Vga::readMemory(uint32_t address) {
  const uint8_t* byte = videoByte(address);
  return byte ? *byte : NOTHING_DECODED;
}

void Vga::writeMemory(uint32_t address, uint8_t value, uint64_t now) {
  if (uint8_t* byte = videoByte(address)) {
    beforeChange(now, Change::Cells);
    *byte = value;
  }
}

// ---- frames ------------------------------------------------------------------

void Vga::beginFrame() {
  latches_.startAddress = latches_.nextStartAddress;
  latches_.presetRowScan = registers_.crtc[hw::CRTC_PRESET_ROW_SCAN] & hw::PRESET_ROW_SCAN_MASK;
  latches_.panning = registers_.attribute[hw::ATTRIBUTE_HORIZONTAL_PANNING];
  latches_.mapSegment = decodedMapSegment(registers_);
  retraceLatchAt_ = frameStart_ + RETRACE_START_DOT;
  VgaView vga = view();
  scanOut_.beginFrame(vga);

  current_.number = frameNumber_;
  current_.mapSegment = latches_.mapSegment;
  current_.startAddress = latches_.startAddress;
  current_.presetRowScan = latches_.presetRowScan;
  current_.panning = latches_.panning;
  current_.dac = registers_.dac;
  current_.writes.clear();
  current_.picture = nullptr;
  account_.begin(vga, current_);
}

void Vga::finishFrame() {
  VgaView vga = view();
  scanOut_.finishFrame(vga);
  account_.finish(vga, current_);
  current_.picture = scanOut_.finishedPicture();
  std::swap(last_, current_);

  frameStart_ = frameEnd();
  ++frameNumber_;
  beginFrame();
}

void Vga::latchAtRetrace() {
  latches_.nextStartAddress = registers_.startAddress();
  retraceLatchAt_ = NEVER;
}

void Vga::restartFrames() {
  frameStart_ = 0;
  frameNumber_ = 0;
  latches_.nextStartAddress = registers_.startAddress();
  beginFrame();
}

}  // namespace pc
