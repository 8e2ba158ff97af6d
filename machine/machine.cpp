// The board of the stand-in PC: its clock and schedule of events, the I/O
// ports and memory decoding, the frame boundaries, and the wires between the
// chips (the keyboard's bytes to the BIOS's handler, the BIOS and DOS to the
// bus).
#include "machine/machine.h"

#include <algorithm>

#include "machine/machine_impl.h"

namespace pc {

namespace {

constexpr uint64_t RETRACE_START_DOT = uint64_t(hw::RETRACE_FIRST_LINE) * hw::DOTS_PER_LINE;
constexpr uint64_t RETRACE_DOTS = uint64_t(hw::RETRACE_END_LINE - hw::RETRACE_FIRST_LINE) * hw::DOTS_PER_LINE;
constexpr uint64_t DISPLAY_END_DOT = uint64_t(hw::DISPLAYED_LINES) * hw::DOTS_PER_LINE;
constexpr uint32_t VIDEO_FIRST_BYTE = 0xA0000;
constexpr uint32_t VIDEO_END_BYTE = 0xC0000;
constexpr uint32_t ADDRESS_MASK = 0xFFFFF;
constexpr uint8_t CRTC_LAST_PROTECTED = 0x07;
constexpr uint8_t OVERFLOW_LINE_COMPARE_BIT = 0x10;  // the one bit of 07h protection spares
constexpr uint8_t DAC_STATE_READING = 0x03;
constexpr uint8_t DAC_COMPONENT_MASK = 0x3F;         // 6-bit components
constexpr uint8_t ATTRIBUTE_INDEX_MASK = 0x1F;       // the register number of an index write
constexpr uint8_t ATTRIBUTE_INDEX_WRITE_MASK = 0x3F; // ... with the palette address source bit
constexpr uint8_t GRAPHICS_MEMORY_MAP_B000_32K = 0x08;
constexpr uint16_t SEGMENT_MONO_TEXT = 0xB000;
constexpr uint8_t NOTHING_DECODED = 0xFF;            // what a read from no device gives

uint32_t linearAddress(uint16_t segment, uint16_t offset) {
  return (uint32_t(segment) * 16 + offset) & ADDRESS_MASK;
}

}  // namespace

Machine::Impl::Impl(const MachineProfile& p) : profile(p) { powerUp(); }

Machine::Impl::Impl(const MachineProfile& p, Impl&& old)
    : profile(p),
      vram(std::move(old.vram)),
      ram(std::move(old.ram)),
      picture(std::move(old.picture)),
      scanLines(std::move(old.scanLines)),
      ringLines(std::move(old.ringLines)) {
  std::fill(vram.begin(), vram.end(), 0);
  std::fill(ram.begin(), ram.end(), 0);
  picture.clear();
  for (uint64_t& changes : picture.lineChanges) ++changes;  // the pixels are cleared
  // Every line is recorded and drawn afresh.
  std::fill(scanLines.begin(), scanLines.end(), ScanLine{});
  std::fill(ringLines.begin(), ringLines.end(), RingLine{});
  powerUp();
}

void Machine::Impl::powerUp() {
  ramBase = ram.data();
  recordedLines = paintedLines = hw::DISPLAYED_LINES;  // nothing is drawn while the machine powers up
  bios.powerUp(*this);
  latches.nextStartAddress = vga.startAddress();
  beginFrame();
  scheduleNextEvent();
}

// ---- clock and events ----------------------------------------------------------

void Machine::Impl::scheduleNextEvent() {
  nextEvent = std::min({frameStart + hw::DOTS_PER_FRAME, retraceLatchAt, keyboard.arrival(), keyboard.nextRepeat()});
  steadyUntil = std::min(steadyUntil, nextEvent);
  dataPortUntil = std::min(dataPortUntil, nextEvent);
}

void Machine::Impl::service() {
  while (clock >= nextEvent) {
    uint64_t at = nextEvent;
    if (at == retraceLatchAt) {
      latches.nextStartAddress = vga.startAddress();
      retraceLatchAt = NEVER;
    } else if (at == keyboard.arrival()) {
      byteArrives(at);
    } else if (at == keyboard.nextRepeat()) {
      repeatKey();
    } else {
      finishFrame();
      continue;
    }
    scheduleNextEvent();
  }
}

void Machine::Impl::beginFrame() {
  latches.startAddress = latches.nextStartAddress;
  latches.presetRowScan = vga.crtc[hw::CRTC_PRESET_ROW_SCAN] & hw::PRESET_ROW_SCAN_MASK;
  latches.panning = vga.attribute[hw::ATTRIBUTE_HORIZONTAL_PANNING];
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
  current.dac = vga.dac;
  current.writes.clear();
  current.picture = nullptr;
  beginAccount();
}

// The listener is called last, with the machine already in the next frame, so
// that a HostStop thrown from it leaves nothing half done.
void Machine::Impl::finishFrame() {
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
  scheduleNextEvent();
  if (listener) listener->frameFinished(last);
}

void Machine::Impl::runUntil(uint64_t target) {
  while (clock < target) {
    clock = std::min(target, nextEvent);
    if (clock >= nextEvent) service();
  }
}

void Machine::Impl::runOneFrame() { runUntil(frameStart + hw::DOTS_PER_FRAME); }

// ---- ports -------------------------------------------------------------------

// Branch-free: a polling loop reads this tens of thousands of times a frame.
uint8_t Machine::Impl::inputStatus() const {
  uint32_t dot = uint32_t(clock - frameStart);  // within the frame, so it fits
  bool retrace = dot - uint32_t(RETRACE_START_DOT) < uint32_t(RETRACE_DOTS);
  bool disabled = (dot >= uint32_t(DISPLAY_END_DOT)) | (dot % hw::DOTS_PER_LINE >= hw::DISPLAYED_DOTS);
  return uint8_t(retrace * hw::STATUS_VERTICAL_RETRACE | disabled * hw::STATUS_DISPLAY_DISABLED);
}

// The status bits change only where a displayed line's pixels end and where a
// line begins (the end of the displayed lines and the edges of the retrace
// are line starts too), and not at all from the end of the displayed lines to
// the retrace, nor from its end to the frame's end.
void Machine::Impl::holdStatus() {
  uint32_t dot = uint32_t(clock - frameStart);
  uint32_t line = dot / hw::DOTS_PER_LINE, lineStart = line * hw::DOTS_PER_LINE;
  uint32_t next;
  if (line < hw::DISPLAYED_LINES) {
    next = dot - lineStart < hw::DISPLAYED_DOTS ? lineStart + hw::DISPLAYED_DOTS : lineStart + hw::DOTS_PER_LINE;
  } else if (line < hw::RETRACE_FIRST_LINE) {
    next = uint32_t(RETRACE_START_DOT);
  } else if (line < hw::RETRACE_END_LINE) {
    next = uint32_t(RETRACE_START_DOT + RETRACE_DOTS);
  } else {
    next = uint32_t(hw::DOTS_PER_FRAME);
  }
  status = inputStatus();
  steadyUntil = std::min(frameStart + next, nextEvent);
}

uint8_t Machine::Impl::in(uint16_t port) {
  clock += hw::DOTS_PER_PORT_ACCESS;
  if (clock >= nextEvent) service();
  if (port == hw::KEYBOARD_DATA) return keyboardDataIn();
  if (port != hw::VGA_INPUT_STATUS_1) return otherPortIn(port);
  vga.attributeExpectsData = false;
  holdStatus();
  return status;
}

// Until steadyUntil (dataPortUntil) every read of the status (of port 60h)
// would give what the last one gave and only pass its dots: those reads are
// skipped in one step, up to the one that meets the next event or the end of
// the steady span, which is read in full.
uint8_t Machine::Impl::pollWhile(uint16_t port, uint8_t value) {
  struct Leave {
    bool& waiting;
    ~Leave() { waiting = false; }
  } leave{waitingOnKeyboardPort};
  waitingOnKeyboardPort = port == hw::KEYBOARD_DATA;
  for (;;) {
    uint64_t until = 0;
    if (port == hw::KEYBOARD_DATA && dataPort == value) until = dataPortUntil;
    if (port == hw::VGA_INPUT_STATUS_1 && status == value) until = steadyUntil;
    if (clock + hw::DOTS_PER_PORT_ACCESS < until)
      clock += (until - clock - 1) / hw::DOTS_PER_PORT_ACCESS * hw::DOTS_PER_PORT_ACCESS;
    uint8_t read = in(port);
    if (read != value) return read;
  }
}

uint8_t Machine::Impl::keyboardDataIn() {
  uint8_t byte = keyboard.output();
  if (keyboard.outputFull()) takeByte(clock);
  dataPort = keyboard.output();
  dataPortUntil = keyboard.outputFull() ? 0 : nextEvent;
  return byte;
}

uint8_t Machine::Impl::otherPortIn(uint16_t port) {
  switch (port) {
    case hw::KEYBOARD_STATUS:
      return keyboard.outputFull() ? hw::KEYBOARD_STATUS_OUTPUT_FULL : 0;
    case hw::VGA_ATTRIBUTE_INDEX_DATA:
      return vga.attributeIndex;
    case hw::VGA_ATTRIBUTE_DATA_READ: {
      uint8_t index = vga.attributeIndex & ATTRIBUTE_INDEX_MASK;
      return index < vga.attribute.size() ? vga.attribute[index] : 0;
    }
    case hw::VGA_MISC_OUTPUT_READ:
      return vga.miscOutput;
    case hw::VGA_SEQUENCER_INDEX:
      return vga.sequencerIndex;
    case hw::VGA_SEQUENCER_DATA:
      return vga.sequencerIndex < vga.sequencer.size() ? vga.sequencer[vga.sequencerIndex] : 0;
    case hw::VGA_DAC_PEL_MASK:
      return vga.pelMask;
    case hw::VGA_DAC_READ_INDEX:
      return vga.dacReading ? DAC_STATE_READING : 0;
    case hw::VGA_DAC_WRITE_INDEX:
      return vga.dacWriteIndex;
    case hw::VGA_DAC_DATA:
      return readDacData();
    case hw::VGA_GRAPHICS_INDEX:
      return vga.graphicsIndex;
    case hw::VGA_GRAPHICS_DATA:
      return vga.graphicsIndex < vga.graphics.size() ? vga.graphics[vga.graphicsIndex] : 0;
    case hw::VGA_CRTC_INDEX:
      return vga.crtcIndex;
    case hw::VGA_CRTC_DATA:
      return vga.crtcIndex < vga.crtc.size() ? vga.crtc[vga.crtcIndex] : 0;
    default:
      return NOTHING_DECODED;
  }
}

void Machine::Impl::out(uint16_t port, uint8_t value) {
  tick();
  portWrite(port, value);
}

void Machine::Impl::portWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case hw::VGA_ATTRIBUTE_INDEX_DATA:
      writeAttributePort(value);
      break;
    case hw::VGA_MISC_OUTPUT_WRITE:
      vga.miscOutput = value;
      break;
    case hw::VGA_SEQUENCER_INDEX:
      vga.sequencerIndex = value;
      break;
    case hw::VGA_SEQUENCER_DATA:
      if (vga.sequencerIndex < vga.sequencer.size()) {
        catchUp();  // the screen may go off or on
        vga.sequencer[vga.sequencerIndex] = value;
      }
      break;
    case hw::VGA_DAC_PEL_MASK:
      catchUpColours();
      vga.pelMask = value;
      textColoursStale = true;
      break;
    case hw::VGA_DAC_READ_INDEX:
      vga.dacReadIndex = value;
      vga.dacReadComponent = 0;
      vga.dacReading = true;
      break;
    case hw::VGA_DAC_WRITE_INDEX:
      vga.dacWriteIndex = value;
      vga.dacWriteComponent = 0;
      vga.dacReading = false;
      break;
    case hw::VGA_DAC_DATA:
      writeDacData(value);
      break;
    case hw::VGA_GRAPHICS_INDEX:
      vga.graphicsIndex = value;
      break;
    case hw::VGA_GRAPHICS_DATA:
      setGraphics(vga.graphicsIndex, value);
      break;
    case hw::VGA_CRTC_INDEX:
      vga.crtcIndex = value;
      break;
    case hw::VGA_CRTC_DATA:
      setCrtc(vga.crtcIndex, value);
      break;
    default:
      break;  // keyboard controller commands and other ports are not modelled
  }
}

void Machine::Impl::setCrtc(uint8_t index, uint8_t value) {
  if (index >= vga.crtc.size()) return;
  if (index <= CRTC_LAST_PROTECTED && (vga.crtc[hw::CRTC_VERTICAL_RETRACE_END] & hw::CRTC_PROTECT)) {
    if (index != CRTC_LAST_PROTECTED) return;
    value = uint8_t((vga.crtc[index] & ~OVERFLOW_LINE_COMPARE_BIT) | (value & OVERFLOW_LINE_COMPARE_BIT));
  }
  catchUp();
  vga.crtc[index] = value;
}

void Machine::Impl::setGraphics(uint8_t index, uint8_t value) {
  if (index >= vga.graphics.size()) return;
  catchUp();
  vga.graphics[index] = value;
}

void Machine::Impl::setAttribute(uint8_t index, uint8_t value) {
  if (index >= vga.attribute.size()) return;
  catchUp();
  vga.attribute[index] = value;
  textColoursStale = true;
}

// While the flip-flop expects data, a status read has work to do: resetting it.
void Machine::Impl::writeAttributePort(uint8_t value) {
  steadyUntil = 0;
  if (vga.attributeExpectsData) {
    setAttribute(vga.attributeIndex & ATTRIBUTE_INDEX_MASK, value);
  } else {
    catchUp();  // the palette address source bit blanks or shows the picture
    vga.attributeIndex = value & ATTRIBUTE_INDEX_WRITE_MASK;
  }
  vga.attributeExpectsData = !vga.attributeExpectsData;
}

void Machine::Impl::writeDacData(uint8_t value) {
  vga.dacPending[vga.dacWriteComponent++] = value & DAC_COMPONENT_MASK;
  if (vga.dacWriteComponent < 3) return;
  vga.dacWriteComponent = 0;
  commitDac(vga.dacWriteIndex++, {vga.dacPending[0], vga.dacPending[1], vga.dacPending[2]});
}

uint8_t Machine::Impl::readDacData() {
  const Rgb6& entry = vga.dac[vga.dacReadIndex];
  uint8_t component = vga.dacReadComponent == 0 ? entry.r : vga.dacReadComponent == 1 ? entry.g : entry.b;
  if (++vga.dacReadComponent == 3) {
    vga.dacReadComponent = 0;
    ++vga.dacReadIndex;
  }
  return component;
}

// The new value shows from the first line whose pixels begin after now; a
// change too late for line 399 is the next frame's starting palette. Writing
// an entry's own value again changes nothing, on the screen or in the record.
void Machine::Impl::commitDac(uint8_t entry, Rgb6 value) {
  if (vga.dac[entry] == value) return;
  catchUpColours();
  vga.dac[entry] = value;
  textColoursStale = true;
  uint64_t firstLine = (clock - frameStart) / hw::DOTS_PER_LINE + 1;
  if (firstLine < hw::DISPLAYED_LINES) current.writes.push_back({uint16_t(firstLine), entry, value});
}

// ---- memory ------------------------------------------------------------------

uint16_t Machine::Impl::decodedMapSegment() const {
  switch (vga.graphics[hw::GRAPHICS_MISCELLANEOUS] & hw::GRAPHICS_MEMORY_MAP_MASK) {
    case GRAPHICS_MEMORY_MAP_B000_32K: return SEGMENT_MONO_TEXT;
    case hw::GRAPHICS_MEMORY_MAP_B800_32K: return hw::SEGMENT_TEXT_MEMORY;
    default: return hw::SEGMENT_TEXT_WINDOW;
  }
}

uint8_t* Machine::Impl::videoByte(uint16_t segment, uint16_t offset) {
  uint32_t address = linearAddress(segment, offset);
  uint32_t base = uint32_t(decodedMapSegment()) * 16;
  uint32_t size = vga.graphics[hw::GRAPHICS_MISCELLANEOUS] & hw::GRAPHICS_MEMORY_MAP_MASK
                      ? (base == VIDEO_FIRST_BYTE ? hw::TEXT_WINDOW_BYTES : hw::TEXT_MEMORY_BYTES)
                      : VIDEO_END_BYTE - VIDEO_FIRST_BYTE;
  if (address < base || address >= base + size) return nullptr;
  return &vram[(address - base) & (hw::DISPLAY_MEMORY_BYTES - 1)];
}

uint8_t Machine::Impl::readMemory(uint16_t segment, uint16_t offset) {
  uint32_t address = linearAddress(segment, offset);
  if (address < VIDEO_FIRST_BYTE || address >= VIDEO_END_BYTE) return ram[address];
  const uint8_t* byte = videoByte(segment, offset);
  return byte ? *byte : NOTHING_DECODED;
}

void Machine::Impl::writeMemory(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t address = linearAddress(segment, offset);
  if (address < VIDEO_FIRST_BYTE || address >= VIDEO_END_BYTE) {
    ram[address] = value;
    return;
  }
  if (uint8_t* byte = videoByte(segment, offset)) {
    catchUp();
    *byte = value;
  }
}

// ---- the keyboard and its interrupt --------------------------------------------

void Machine::Impl::pressKey(Key key) {
  keyboard.press(key, clock);
  scheduleNextEvent();
}

void Machine::Impl::releaseKey(Key key) {
  keyboard.release(key, clock);
  scheduleNextEvent();
}

void Machine::Impl::sendScanCodes(const ScanCodes& codes) {
  keyboard.send(codes, clock);
  scheduleNextEvent();
}

void Machine::Impl::byteArrives(uint64_t time) {
  keyboard.byteArrives();
  if (interruptsOn) biosTakesByte(time);
}

void Machine::Impl::repeatKey() { keyboard.repeatKey(); }

void Machine::Impl::takeByte(uint64_t time) {
  keyboard.takeByte(time);
  scheduleNextEvent();
}

// The keyboard interrupt: the BIOS's handler reads port 60h and works on the byte.
void Machine::Impl::biosTakesByte(uint64_t time) {
  takeByte(time);
  bios.keyboardInterrupt(*this, keyboard.output());
}

void Machine::Impl::enableInterrupts() {
  interruptsOn = true;
  if (keyboard.outputFull()) biosTakesByte(clock);
}

// DOS starts the program on a screen of its own, and the board's time starts
// with it.
void Machine::Impl::startProgram(std::string_view commandLine) {
  recordedLines = paintedLines = hw::DISPLAYED_LINES;
  dos.startProgram(*this, bios, commandLine);
  interruptsOn = true;
  clock = 0;
  steadyUntil = dataPortUntil = 0;
  frameStart = 0;
  frameNumber = 0;
  latches.nextStartAddress = vga.startAddress();
  beginFrame();
  scheduleNextEvent();
}

// ---- Machine -----------------------------------------------------------------

Machine::Machine(const MachineProfile& profile) : impl_(std::make_unique<Impl>(profile)), hot_(impl_.get()) {}
Machine::~Machine() = default;

// A fresh machine in place, so that what a host holds of it (the picture)
// stays where it was; the host's connections are kept.
void Machine::boot(std::string_view commandLine) {
  FrameListener* listener = impl_->listener;
  bool picturesWanted = impl_->picturesWanted;
  auto standardOutput = std::move(impl_->dos.standardOutput);
  auto standardError = std::move(impl_->dos.standardError);
  Impl fresh(impl_->profile, std::move(*impl_));
  fresh.listener = listener;
  fresh.picturesWanted = picturesWanted;
  fresh.dos.standardOutput = std::move(standardOutput);
  fresh.dos.standardError = std::move(standardError);
  *impl_ = std::move(fresh);
  impl_->ramBase = impl_->ram.data();
  impl_->startProgram(commandLine);
}

uint8_t Machine::slowIn(uint16_t port) { return impl_->in(port); }
uint8_t Machine::pollInWhile(uint16_t port, uint8_t value) { return impl_->pollWhile(port, value); }
void Machine::out(uint16_t port, uint8_t value) { impl_->out(port, value); }

void Machine::outWord(uint16_t port, uint16_t value) {
  impl_->tick();
  impl_->portWrite(port, uint8_t(value));
  impl_->portWrite(uint16_t(port + 1), uint8_t(value >> 8));
}

uint8_t Machine::slowRead(uint32_t address) { return impl_->readMemory(uint16_t(address >> 4), address & 0xF); }
void Machine::slowWrite(uint32_t address, uint8_t value) {
  impl_->writeMemory(uint16_t(address >> 4), address & 0xF, value);
}

void Machine::disableInterrupts() { impl_->interruptsOn = false; }

void Machine::enableInterrupts() { impl_->enableInterrupts(); }

bool Machine::interruptsEnabled() const { return impl_->interruptsOn; }

void Machine::interrupt(uint8_t number, Registers& regs) {
  switch (number) {
    case hw::INT_VIDEO: impl_->bios.videoService(*impl_, regs); break;
    case hw::INT_DOS: impl_->dos.service(*impl_, impl_->bios, regs); break;
    case hw::INT_MULTIPLEX: impl_->dos.multiplexService(regs); break;
    default: break;
  }
}

std::optional<int> Machine::exitStatus() const { return impl_->dos.exitStatus(); }

void Machine::setFrameListener(FrameListener* listener) { impl_->listener = listener; }
void Machine::setPicturesWanted(bool wanted) { impl_->picturesWanted = wanted; }
void Machine::setStandardOutput(std::function<void(char)> sink) { impl_->dos.standardOutput = std::move(sink); }
void Machine::setStandardError(std::function<void(char)> sink) { impl_->dos.standardError = std::move(sink); }
void Machine::pressKey(Key key) { impl_->pressKey(key); }
void Machine::releaseKey(Key key) { impl_->releaseKey(key); }
void Machine::sendScanCode(uint8_t byte) { impl_->sendScanCodes({{byte, 0}, 1}); }
void Machine::runToFrameEnd() { impl_->runOneFrame(); }
void Machine::showDosPrompt() { impl_->dos.showPrompt(*impl_, impl_->bios); }

uint64_t Machine::clock() const { return impl_->clock; }
uint64_t Machine::frameNumber() const { return impl_->frameNumber; }
bool Machine::waitingForKey() const { return impl_->dos.waitingForKey(); }
bool Machine::waitingOnInput() const { return impl_->dos.waitingForKey() || impl_->waitingOnKeyboardPort; }
bool Machine::keyboardIdle() const { return impl_->keyboard.idle(); }
const FrameRecord& Machine::lastFrame() const { return impl_->last; }
const Picture& Machine::picture() const {
  impl_->paintRecordedLines();
  return impl_->picture;
}

bool Picture::showsTheSame(const Picture& other) const {
  for (unsigned y = 0; y < HEIGHT; ++y)
    if (!std::equal(row(y), row(y) + WIDTH, other.row(y))) return false;
  return true;
}

const uint8_t* Machine::displayMemory() const { return impl_->vram.data(); }
uint8_t Machine::crtcRegister(uint8_t index) const {
  return index < impl_->vga.crtc.size() ? impl_->vga.crtc[index] : 0;
}
uint8_t Machine::graphicsRegister(uint8_t index) const {
  return index < impl_->vga.graphics.size() ? impl_->vga.graphics[index] : 0;
}
uint8_t Machine::attributeRegister(uint8_t index) const {
  return index < impl_->vga.attribute.size() ? impl_->vga.attribute[index] : 0;
}
Rgb6 Machine::dacEntry(uint8_t entry) const { return impl_->vga.dac[entry]; }
uint8_t Machine::biosDataByte(uint16_t offset) const { return impl_->ram[hw::SEGMENT_BIOS_DATA * 16u + offset]; }
uint8_t Machine::keyboardDataPort() const { return impl_->keyboard.output(); }

}  // namespace pc
