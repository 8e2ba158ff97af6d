#include "display/access.h"

#include "display/binding.h"

namespace {
pc::Machine* machine = nullptr;
}

void attachMachine(pc::Machine* m) { machine = m; }
pc::Machine* attachedMachine() { return machine; }

uint8_t portIn(uint16_t port) { return machine->in(port); }
void portOut(uint16_t port, uint8_t value) { machine->out(port, value); }
void portOutWord(uint16_t port, uint16_t value) { machine->outWord(port, value); }

void waitStatus(uint8_t bit, bool set) { machine->pollIn(hw::VGA_INPUT_STATUS_1, bit, set ? bit : 0); }
uint8_t waitPortChange(uint16_t port, uint8_t shown) { return machine->pollInWhile(port, shown); }

void waitFrame() {
  waitStatus(hw::STATUS_VERTICAL_RETRACE, true);
  waitStatus(hw::STATUS_VERTICAL_RETRACE, false);
}

void waitRetraceStart() {
  waitStatus(hw::STATUS_VERTICAL_RETRACE, false);
  waitStatus(hw::STATUS_VERTICAL_RETRACE, true);
}

void waitRetrace() { waitStatus(hw::STATUS_VERTICAL_RETRACE, true); }

void setTextMode() {
  pc::Registers regs;
  regs.ax = 0x0003;
  machine->interrupt(hw::INT_VIDEO, regs);
}

void mapTextWindow() {
  portOut(hw::VGA_GRAPHICS_INDEX, hw::GRAPHICS_MISCELLANEOUS);
  portOut(hw::VGA_GRAPHICS_DATA, hw::GRAPHICS_MISC_TEXT_WINDOW);
  portOut(hw::VGA_CRTC_INDEX, hw::CRTC_OFFSET);
  portOut(hw::VGA_CRTC_DATA, ROW_CELLS / 2);
}

void restoreTextMap() {
  portOut(hw::VGA_GRAPHICS_INDEX, hw::GRAPHICS_MISCELLANEOUS);
  portOut(hw::VGA_GRAPHICS_DATA, hw::GRAPHICS_MISC_MODE_3);
}

uint8_t peekByte(uint16_t segment, uint16_t offset) { return machine->read(segment, offset); }
void pokeByte(uint16_t segment, uint16_t offset, uint8_t value) { machine->write(segment, offset, value); }
uint16_t peekWord(uint16_t segment, uint16_t offset) {
  return uint16_t(peekByte(segment, offset) | (peekByte(segment, uint16_t(offset + 1)) << 8));
}

void disableInterrupts() { machine->disableInterrupts(); }
void enableInterrupts() { machine->enableInterrupts(); }
