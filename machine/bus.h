// What the board offers the code that runs on it, the BIOS and DOS: the
// registers of an interrupt call, and the bus by which that code reaches the
// ports, the memory, the clock and the interrupt flag.
#pragma once

#include <cstdint>

namespace pc {

// A time the clock never reaches: an event not scheduled.
constexpr uint64_t NEVER = ~uint64_t(0);

// AX for a service call: the function in AH, its sub-function in AL.
constexpr uint16_t withAh(uint8_t ah, uint8_t al = 0) { return uint16_t(ah << 8 | al); }

// The registers an interrupt call passes and returns.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, ds = 0;
  uint8_t al() const { return uint8_t(ax); }
  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  void setAl(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void setAh(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void setBl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void setBh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
};

// The BIOS and DOS services pay for time themselves: a port write or a
// display memory write they make costs what it costs the program only where
// they say so (passTime), as a real BIOS's code would take it.
class Bus {
 public:
  // Lets `dots` of time pass; the events on the way happen.
  virtual void passTime(uint64_t dots) = 0;
  // Lets time pass to the next event, which happens.
  virtual void waitForEvent() = 0;

  // The effect of a port write at the current clock.
  virtual void portWrite(uint16_t port, uint8_t value) = 0;
  // What a read of Input Status 1 does to the attribute controller: the
  // next write to port 3C0h is an index.
  virtual void resetAttributeFlipFlop() = 0;
  // The CRTC's and the sequencer's registers as written, and a CRTC register
  // set without its index register changing, as the BIOS's own code does.
  virtual uint8_t crtcRegister(uint8_t index) const = 0;
  virtual uint8_t sequencerRegister(uint8_t index) const = 0;
  virtual void setCrtc(uint8_t index, uint8_t value) = 0;

  virtual uint8_t readMemory(uint16_t segment, uint16_t offset) = 0;
  virtual void writeMemory(uint16_t segment, uint16_t offset, uint8_t value) = 0;

  virtual bool interruptsEnabled() const = 0;
  // Enabling interrupts lets a byte waiting at port 60h reach the keyboard
  // handler at once.
  virtual void enableInterrupts() = 0;
  virtual void restoreInterruptFlag(bool enabled) = 0;

 protected:
  Bus() = default;
  Bus(const Bus&) = default;
  Bus& operator=(const Bus&) = default;
  ~Bus() = default;
};

}  // namespace pc
