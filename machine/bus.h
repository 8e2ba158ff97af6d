// What the board offers the code that runs on it, the BIOS and DOS: the
// registers of an interrupt call (registers.h), and the bus by which that
// code reaches the ports, the memory, the clock and the interrupt flag.
#pragma once

#include <cstdint>

#include "machine/registers.h"

namespace pc {

// A time the clock never reaches: an event not scheduled.
constexpr uint64_t NEVER = ~uint64_t(0);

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
