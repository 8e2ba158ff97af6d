// The stand-in PC: a virtual clock, a VGA in mode 3, a keyboard with its
// controller, the BIOS and DOS services the program calls, and the interrupt
// flag. The program reaches it only through display/access.h; a host owns it,
// starts the program on it and is called back once per emulated frame.
//
// Time is a count of VGA dot clocks. Only I/O costs time: every port access
// advances the clock by hw::DOTS_PER_PORT_ACCESS and then takes effect (a read
// returns the state at the new clock value). Memory accesses and computation
// cost nothing. Crossing a frame boundary finishes that frame: the rest of its
// picture is drawn (when pictures are wanted), its account of what it showed
// completed (always), a FrameRecord is handed to the listener, and the
// listener may feed the keyboard or throw HostStop.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/bus.h"
#include "machine/hardware.h"
#include "machine/keyboard/keys.h"
#include "machine/profile.h"
#include "machine/vga/frame.h"

namespace pc {

// Thrown by a listener to stop the program at once (window closed, script done).
// Not a std::exception: the program's runtime must never swallow it.
struct HostStop {};

class FrameListener {
 public:
  virtual ~FrameListener() = default;
  // Called at every frame boundary, after frame `record.number` has ended.
  virtual void frameFinished(const FrameRecord& record) = 0;
};

class Machine {
 public:
  explicit Machine(const MachineProfile& profile = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Start state: mode 3, a DOS prompt on the screen with `commandLine` typed
  // after it and the cursor on the line below, interrupts enabled, clock at the
  // first dot of frame 0.
  void boot(std::string_view commandLine);

  // ---- the CPU's side (used by display/access.cpp only) ----
  uint8_t in(uint16_t port);  // inline below: a quick path for polled ports that have not changed
  // Reads `port` again and again until the bits of `mask` read as `want`, and
  // returns the byte read last: exactly what a loop of in() does, to the read
  // and to the dot, with the reads that would find the status unchanged
  // skipped in one step.
  uint8_t pollIn(uint16_t port, uint8_t mask, uint8_t want);  // inline below
  // Reads `port` again and again while it reads `value`, and returns the
  // first other byte: exactly what a loop of in() does, to the read and to
  // the dot, with the reads that would find port 60h or the status unchanged
  // skipped in one step. While it polls port 60h, the program waits on input.
  uint8_t pollInWhile(uint16_t port, uint8_t value);
  void out(uint16_t port, uint8_t value);
  void outWord(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1, one access
  uint8_t read(uint16_t segment, uint16_t offset);                // inline below
  void write(uint16_t segment, uint16_t offset, uint8_t value);    // inline below
  void disableInterrupts();
  void enableInterrupts();
  bool interruptsEnabled() const;
  void interrupt(uint8_t number, Registers& regs);  // INT 10h, 21h, 2Fh; others do nothing
  // DOS exit (INT 21h AH=4Ch) records the status here; the caller unwinds itself.
  std::optional<int> exitStatus() const;

  // ---- the host's side ----
  void setFrameListener(FrameListener* listener);
  void setPicturesWanted(bool wanted);  // off: no pixel is drawn (trace-only runs)
  // Receives every byte the program writes to standard output (DOS console
  // output), which also appears on the screen.
  void setStandardOutput(std::function<void(char)> sink);
  // Receives what the program writes to DOS handle 2 (INT 21h AH=40h, BX=2).
  void setStandardError(std::function<void(char)> sink);
  void pressKey(Key key);    // the keyboard sends the make code(s); typematic repeat follows while held
  void releaseKey(Key key);  // the break code(s); ends that key's repeat
  // The same at dot clock `at`, later in the frame (or now, when it has
  // passed): a host's key placed at the time it happened.
  void pressKey(Key key, uint64_t at);
  void releaseKey(Key key, uint64_t at);
  // The keyboard sends one byte as it stands, whatever it means: bytes no key
  // of the Key set makes, a prefix on its own, a break without its make.
  void sendScanCode(uint8_t byte);
  void runToFrameEnd();      // let time pass to the next frame boundary (after the program ended)
  // Prints the DOS prompt at the cursor, as COMMAND.COM does after a program ends.
  void showDosPrompt();

  uint64_t clock() const;        // dot clocks since boot
  uint64_t frameNumber() const;  // the frame now being displayed
  // The program is inside the DOS key read, with the BIOS's buffer empty:
  // one of the two ways it waits on input.
  bool waitingInKeyRead() const;
  // The program waits on input, either way: in the DOS key read with an
  // empty buffer, or polling port 60h for another byte than it shows
  // (pollInWhile). With the keyboard idle as well, nothing but input can
  // change what it does.
  bool waitingOnInput() const;
  // No byte on its way to port 60h or there untaken, no key repeating and
  // none yet to come: the keyboard will send nothing more unless a key is
  // pressed or released.
  bool keyboardIdle() const;
  const FrameRecord& lastFrame() const;
  const Picture& picture() const;  // as drawn so far

  // Inspection for tests and hosts.
  const uint8_t* displayMemory() const;   // 64 KiB: cell k at bytes 2k, 2k+1
  uint8_t crtcRegister(uint8_t index) const;
  uint8_t graphicsRegister(uint8_t index) const;
  uint8_t attributeRegister(uint8_t index) const;
  Rgb6 dacEntry(uint8_t entry) const;
  uint8_t biosDataByte(uint16_t offset) const;
  uint8_t keyboardDataPort() const;      // what port 60h shows, without a read

  struct Impl;

  // What the CPU's most frequent accesses need, where the inline paths below
  // reach it. A program polls Input Status 1 tens of thousands of times a
  // frame: until `steadyUntil` the status bits stay as they are, no event of
  // the machine falls due and the attribute flip-flop is already reset, so
  // such a read only passes its dots. Likewise port 60h until `dataPortUntil`:
  // no byte arrives and the one shown has been read. Below the video memory
  // a store or a load is the RAM's.
  struct HotState {
    uint64_t clock = 0;
    uint64_t steadyUntil = 0;    // 0: the next status read goes through the full port model
    uint64_t dataPortUntil = 0;  // 0: the next read of port 60h goes through the full port model
    uint8_t status = 0;
    uint8_t dataPort = 0;
    uint8_t* ramBase = nullptr;  // the 1 MiB of the address space
  };

 private:
  uint8_t slowIn(uint16_t port);
  uint8_t slowRead(uint32_t address);
  void slowWrite(uint32_t address, uint8_t value);

  std::unique_ptr<Impl> impl_;
  HotState* hot_;  // impl_'s own
};

inline uint8_t Machine::in(uint16_t port) {
  HotState& hot = *hot_;
  uint64_t next = hot.clock + hw::DOTS_PER_PORT_ACCESS;
  if (port == hw::VGA_INPUT_STATUS_1 && next < hot.steadyUntil) [[likely]] {
    hot.clock = next;
    return hot.status;
  }
  if (port == hw::KEYBOARD_DATA && next < hot.dataPortUntil) {
    hot.clock = next;
    return hot.dataPort;
  }
  return slowIn(port);
}

inline uint8_t Machine::pollIn(uint16_t port, uint8_t mask, uint8_t want) {
  for (;;) {
    HotState& hot = *hot_;
    if (port == hw::VGA_INPUT_STATUS_1 && hot.clock + hw::DOTS_PER_PORT_ACCESS < hot.steadyUntil) {
      if ((hot.status & mask) == want) {
        hot.clock += hw::DOTS_PER_PORT_ACCESS;
        return hot.status;
      }
      // Every read before steadyUntil would find this same status.
      hot.clock += (hot.steadyUntil - hot.clock - 1) / hw::DOTS_PER_PORT_ACCESS * hw::DOTS_PER_PORT_ACCESS;
    }
    uint8_t value = in(port);
    if ((value & mask) == want) return value;
  }
}

inline uint8_t Machine::read(uint16_t segment, uint16_t offset) {
  uint32_t address = hw::linearAddress(segment, offset);
  if (address < hw::VIDEO_MEMORY_FIRST_BYTE) [[likely]] return hot_->ramBase[address];
  return slowRead(address);
}

inline void Machine::write(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t address = hw::linearAddress(segment, offset);
  if (address < hw::VIDEO_MEMORY_FIRST_BYTE) [[likely]] {
    hot_->ramBase[address] = value;
    return;
  }
  slowWrite(address, value);
}

}  // namespace pc
