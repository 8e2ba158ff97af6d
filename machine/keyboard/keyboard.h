// The keyboard, with its 16-byte FIFO and typematic repeat, and the
// keyboard controller's output register at port 60h. The board schedules its
// two events (a byte reaching port 60h, the held key's next repeat) and
// raises the keyboard interrupt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "machine/bus.h"
#include "machine/hardware.h"
#include "machine/keyboard/keys.h"

namespace pc {

class Keyboard {
 public:
  // ---- the keys ----
  void press(Key key, uint64_t time);    // the make code(s); typematic repeat follows while held
  void release(Key key, uint64_t time);  // the break code(s); ends that key's repeat
  // (Both with the fake shifts of the cursor block's keys while a Shift is held.)
  // A sequence fits the FIFO whole or not at all; the first one that does
  // not fit leaves an overrun code, and everything after it is lost until the
  // FIFO drains.
  void send(const ScanCodes& codes, uint64_t time);

  // ---- the events ----
  uint64_t arrival() const { return arrival_; }        // when the FIFO's head reaches port 60h
  uint64_t nextRepeat() const { return nextRepeat_; }  // when the held key sends its codes again
  void byteArrives();  // at arrival()
  void repeatKey();    // at nextRepeat()

  // ---- the controller's output register ----
  uint8_t output() const { return output_; }     // what port 60h shows, until the next byte replaces it
  bool outputFull() const { return outputUnread_; }  // not yet read by the CPU or the BIOS
  // The controller holds the keyboard off while port 60h holds a byte nobody has read.
  bool transmissionInhibited() const { return outputUnread_; }
  void takeByte(uint64_t time);  // the CPU or the BIOS has read port 60h

  // No byte on its way to port 60h or there untaken, and no key repeating.
  bool idle() const { return fifoCount_ == 0 && !outputUnread_ && !repeating_; }

 private:
  void scheduleArrival();
  ScanCodes wrapped(Key key, bool press) const;
  void trackShift(Key key, bool down);

  // The keyboard's own: the bytes it has yet to send and the key it repeats.
  struct Queued {
    uint8_t byte;
    uint64_t time;  // when the keyboard had it ready to send
  };
  std::array<Queued, hw::KEYBOARD_FIFO_BYTES + 1> fifo_{};  // one more for the overrun code
  unsigned fifoHead_ = 0, fifoCount_ = 0;
  bool leftShiftDown_ = false, rightShiftDown_ = false;
  std::optional<Key> repeating_;
  uint64_t repeatStart_ = 0;  // time of the first repeat
  uint64_t repeatCount_ = 0;
  uint64_t nextRepeat_ = NEVER;

  // What the controller latched: the byte shown at port 60h and when it
  // accepts the next one.
  uint8_t output_ = 0;
  bool outputUnread_ = false;
  uint64_t readyAt_ = 0;
  uint64_t arrival_ = NEVER;
};

}  // namespace pc
