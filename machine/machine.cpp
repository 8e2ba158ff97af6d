// The board of the stand-in PC: its clock and schedule of events, the I/O
// ports and the memory decoded to the chips, the frame boundaries, and the
// wires between the chips (the keyboard's bytes to the BIOS's handler, the
// BIOS and DOS to the bus).
#include "machine/machine.h"

#include <algorithm>

#include "machine/machine_impl.h"

namespace pc {

Machine::Impl::Impl(const MachineProfile& p) : profile(p) { powerUp(); }

Machine::Impl::Impl(const MachineProfile& p, Impl&& old)
    : profile(p), ram(std::move(old.ram)), vga(Vga::InMemoryOf{old.vga}) {
  std::fill(ram.begin(), ram.end(), 0);
  powerUp();
}

void Machine::Impl::powerUp() {
  ramBase = ram.data();
  vga.skipRestOfFrame();  // nothing is drawn while the machine powers up
  bios.powerUp(*this);
  vga.restartFrames();
  scheduleNextEvent();
}

// ---- clock and events ----------------------------------------------------------

void Machine::Impl::scheduleNextEvent() {
  nextEvent = std::min({vga.frameEnd(), vga.retraceLatchAt(), keyboard.arrival(), keyboard.nextRepeat(),
                        keysToCome.empty() ? NEVER : keysToCome.front().at});
  steadyUntil = std::min(steadyUntil, nextEvent);
  dataPortUntil = std::min(dataPortUntil, nextEvent);
}

void Machine::Impl::service() {
  while (clock >= nextEvent) {
    uint64_t at = nextEvent;
    if (at == vga.retraceLatchAt()) {
      vga.latchAtRetrace();
    } else if (at == keyboard.arrival()) {
      byteArrives(at);
    } else if (at == keyboard.nextRepeat()) {
      repeatKey();
    } else if (!keysToCome.empty() && at == keysToCome.front().at) {
      keyComes();
    } else {
      finishFrame();
      continue;
    }
    scheduleNextEvent();
  }
}

// The listener is called last, with the machine already in the next frame, so
// that a HostStop thrown from it leaves nothing half done.
void Machine::Impl::finishFrame() {
  vga.finishFrame();
  scheduleNextEvent();
  if (listener) listener->frameFinished(vga.lastFrame());
}

void Machine::Impl::runUntil(uint64_t target) {
  while (clock < target) {
    clock = std::min(target, nextEvent);
    if (clock >= nextEvent) service();
  }
}

void Machine::Impl::runOneFrame() { runUntil(vga.frameEnd()); }

// ---- ports -------------------------------------------------------------------

void Machine::Impl::holdStatus() {
  status = vga.inputStatus(clock);
  steadyUntil = std::min(vga.statusChangesAt(clock), nextEvent);
}

uint8_t Machine::Impl::in(uint16_t port) {
  clock += hw::DOTS_PER_PORT_ACCESS;
  if (clock >= nextEvent) service();
  if (port == hw::KEYBOARD_DATA) return keyboardDataIn();
  if (port != hw::VGA_INPUT_STATUS_1) return otherPortIn(port);
  vga.resetAttributeFlipFlop();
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
  if (port == hw::KEYBOARD_STATUS) return keyboard.outputFull() ? hw::KEYBOARD_STATUS_OUTPUT_FULL : 0;
  return vga.read(port);
}

void Machine::Impl::out(uint16_t port, uint8_t value) {
  tick();
  portWrite(port, value);
}

// While the attribute flip-flop expects data, a status read has work to do:
// resetting it.
void Machine::Impl::portWrite(uint16_t port, uint8_t value) {
  if (port == hw::VGA_ATTRIBUTE_INDEX_DATA) steadyUntil = 0;
  vga.write(port, value, clock);
}

// ---- memory ------------------------------------------------------------------

uint8_t Machine::Impl::readMemory(uint16_t segment, uint16_t offset) {
  uint32_t address = hw::linearAddress(segment, offset);
  if (address < hw::VIDEO_MEMORY_FIRST_BYTE || address >= hw::VIDEO_MEMORY_END_BYTE) return ram[address];
  return vga.readMemory(address);
}

void Machine::Impl::writeMemory(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t address = hw::linearAddress(segment, offset);
  if (address < hw::VIDEO_MEMORY_FIRST_BYTE || address >= hw::VIDEO_MEMORY_END_BYTE) {
    ram[address] = value;
    return;
  }
  vga.writeMemory(address, value, clock);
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

// Kept in the order of their clocks; one at the same clock as another comes
// after it.
void Machine::Impl::keyLater(const KeyToCome& key) {
  auto place = std::upper_bound(keysToCome.begin(), keysToCome.end(), key.at,
                                [](uint64_t at, const KeyToCome& other) { return at < other.at; });
  keysToCome.insert(place, key);
  scheduleNextEvent();
}

void Machine::Impl::keyComes() {
  KeyToCome key = keysToCome.front();
  keysToCome.erase(keysToCome.begin());
  key.press ? keyboard.press(key.key, key.at) : keyboard.release(key.key, key.at);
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

// DOS hands the board to the program: the command that starts it typed on
// the screen, interrupts on, and the board's time starting with its first
// frame.
void Machine::Impl::handOverToProgram(std::string_view commandLine) {
  vga.skipRestOfFrame();
  dos.typeCommandLine(*this, bios, commandLine);
  interruptsOn = true;
  clock = 0;
  steadyUntil = dataPortUntil = 0;
  vga.restartFrames();
  scheduleNextEvent();
}

// ---- Machine -----------------------------------------------------------------

Machine::Machine(const MachineProfile& profile) : impl_(std::make_unique<Impl>(profile)), hot_(impl_.get()) {}
Machine::~Machine() = default;

// A fresh machine in place, so that what a host holds of it (the picture)
// stays where it was; the host's connections are kept.
void Machine::boot(std::string_view commandLine) {
  FrameListener* listener = impl_->listener;
  bool picturesWanted = impl_->vga.picturesWanted();
  auto standardOutput = std::move(impl_->dos.standardOutput);
  auto standardError = std::move(impl_->dos.standardError);
  Impl fresh(impl_->profile, std::move(*impl_));
  fresh.listener = listener;
  fresh.vga.setPicturesWanted(picturesWanted);
  fresh.dos.standardOutput = std::move(standardOutput);
  fresh.dos.standardError = std::move(standardError);
  *impl_ = std::move(fresh);
  impl_->ramBase = impl_->ram.data();
  impl_->handOverToProgram(commandLine);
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
void Machine::setPicturesWanted(bool wanted) { impl_->vga.setPicturesWanted(wanted); }
void Machine::setStandardOutput(std::function<void(char)> sink) { impl_->dos.standardOutput = std::move(sink); }
void Machine::setStandardError(std::function<void(char)> sink) { impl_->dos.standardError = std::move(sink); }
void Machine::pressKey(Key key) { impl_->pressKey(key); }
void Machine::releaseKey(Key key) { impl_->releaseKey(key); }
void Machine::pressKey(Key key, uint64_t at) {
  if (at <= impl_->clock) return impl_->pressKey(key);
  impl_->keyLater({at, key, true});
}
void Machine::releaseKey(Key key, uint64_t at) {
  if (at <= impl_->clock) return impl_->releaseKey(key);
  impl_->keyLater({at, key, false});
}
void Machine::sendScanCode(uint8_t byte) { impl_->sendScanCodes({{byte}, 1}); }
void Machine::runToFrameEnd() { impl_->runOneFrame(); }
void Machine::showDosPrompt() { impl_->dos.showPrompt(*impl_, impl_->bios); }

uint64_t Machine::clock() const { return impl_->clock; }
uint64_t Machine::frameNumber() const { return impl_->vga.frameNumber(); }
bool Machine::waitingInKeyRead() const { return impl_->dos.waitingInKeyRead(); }
bool Machine::waitingOnInput() const { return impl_->dos.waitingInKeyRead() || impl_->waitingOnKeyboardPort; }
bool Machine::keyboardIdle() const { return impl_->keyboard.idle() && impl_->keysToCome.empty(); }
const FrameRecord& Machine::lastFrame() const { return impl_->vga.lastFrame(); }
const Picture& Machine::picture() const { return impl_->vga.picture(); }

const uint8_t* Machine::displayMemory() const { return impl_->vga.displayMemory(); }
uint8_t Machine::crtcRegister(uint8_t index) const {
  const auto& crtc = impl_->vga.registers().crtc;
  return index < crtc.size() ? crtc[index] : 0;
}
uint8_t Machine::graphicsRegister(uint8_t index) const {
  const auto& graphics = impl_->vga.registers().graphics;
  return index < graphics.size() ? graphics[index] : 0;
}
uint8_t Machine::attributeRegister(uint8_t index) const {
  const auto& attribute = impl_->vga.registers().attribute;
  return index < attribute.size() ? attribute[index] : 0;
}
Rgb6 Machine::dacEntry(uint8_t entry) const { return impl_->vga.registers().dac[entry]; }
uint8_t Machine::biosDataByte(uint16_t offset) const { return impl_->ram[hw::SEGMENT_BIOS_DATA * 16u + offset]; }
uint8_t Machine::keyboardDataPort() const { return impl_->keyboard.output(); }

}  // namespace pc
