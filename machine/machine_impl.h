// The board of the stand-in PC (machine.cpp): it owns the chips (the VGA in
// vga/, the keyboard in keyboard/, the BIOS in bios/, DOS in dos/), the
// clock, the schedule of events, the memory and the interrupt flag, and
// decodes the ports and addresses to the chips.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "machine/bios/bios.h"
#include "machine/bus.h"
#include "machine/dos/dos.h"
#include "machine/hardware.h"
#include "machine/keyboard/keyboard.h"
#include "machine/machine.h"
#include "machine/vga/vga.h"

namespace pc {

// The board offers the BIOS and DOS its bus; `final`, so that its own calls
// of the bus's functions are direct ones.
struct Machine::Impl final : Machine::HotState, Bus {
  explicit Impl(const MachineProfile& p);
  // A machine powered up in the memory of `old`, cleared: clearing memory
  // in use is cheaper than taking fresh pages from the system.
  Impl(const MachineProfile& p, Impl&& old);
  void powerUp();

  MachineProfile profile;

  // ---- clock and events ----
  uint64_t nextEvent = 0;
  FrameListener* listener = nullptr;

  void tick() {
    clock += hw::DOTS_PER_PORT_ACCESS;
    if (clock >= nextEvent) service();
  }
  [[gnu::noinline]] void service();
  void scheduleNextEvent();
  void finishFrame();
  void runUntil(uint64_t target);  // lets time pass; events on the way happen
  void runOneFrame();

  uint8_t inputStatus() const;
  void holdStatus();  // sets the hot status and how long it holds
  uint8_t in(uint16_t port);
  uint8_t pollWhile(uint16_t port, uint8_t value);
  uint8_t keyboardDataIn();
  uint8_t otherPortIn(uint16_t port);
  void out(uint16_t port, uint8_t value);
  void portWrite(uint16_t port, uint8_t value) override;  // the effect of a write, at the current clock

  // ---- memory ----
  std::vector<uint8_t> ram = std::vector<uint8_t>(hw::ADDRESS_SPACE_BYTES);
  uint8_t readMemory(uint16_t segment, uint16_t offset) override;
  void writeMemory(uint16_t segment, uint16_t offset, uint8_t value) override;

  // ---- the chips ----
  Vga vga;
  Keyboard keyboard;
  Bios bios{profile};
  Dos dos{profile};
  bool interruptsOn = true;
  bool waitingOnKeyboardPort = false;  // inside pollWhile on port 60h

  // A host's key events to come at a later clock within the frame, in order.
  struct KeyToCome {
    uint64_t at;
    Key key;
    bool press;
  };
  std::vector<KeyToCome> keysToCome;
  void keyLater(const KeyToCome& key);
  void keyComes();  // at keysToCome.front().at

  void pressKey(Key key);
  void releaseKey(Key key);
  void sendScanCodes(const ScanCodes& codes);
  void byteArrives(uint64_t time);
  void repeatKey();
  void takeByte(uint64_t time);  // the CPU or the BIOS has read port 60h
  void biosTakesByte(uint64_t time);
  void handOverToProgram(std::string_view commandLine);

  // ---- the bus, as the BIOS and DOS reach the board ----
  void passTime(uint64_t dots) override {
    clock += dots;
    if (clock >= nextEvent) service();
  }
  void waitForEvent() override {
    clock = nextEvent;
    service();
  }
  void resetAttributeFlipFlop() override {
    vga.resetAttributeFlipFlop();
    steadyUntil = 0;
  }
  uint8_t crtcRegister(uint8_t index) const override { return vga.registers().crtc[index]; }
  uint8_t sequencerRegister(uint8_t index) const override { return vga.registers().sequencer[index]; }
  void setCrtc(uint8_t index, uint8_t value) override { vga.setCrtc(index, value, clock); }
  bool interruptsEnabled() const override { return interruptsOn; }
  void enableInterrupts() override;
  void restoreInterruptFlag(bool enabled) override { interruptsOn = enabled; }
};

}  // namespace pc
