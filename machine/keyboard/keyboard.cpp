#include "machine/keyboard/keyboard.h"

#include <algorithm>

namespace pc {

namespace {

constexpr uint64_t DOT_CLOCK = uint64_t(hw::DOT_CLOCK_HZ);

}  // namespace

void Keyboard::send(const ScanCodes& codes, uint64_t time) {
  auto push = [&](uint8_t byte) {
    fifo_[(fifoHead_ + fifoCount_) % fifo_.size()] = {byte, time};
    ++fifoCount_;
  };
  if (fifoCount_ + codes.length <= hw::KEYBOARD_FIFO_BYTES) {
    for (unsigned i = 0; i < codes.length; ++i) push(codes.bytes[i]);
  } else {
    bool overrunQueued =
        fifoCount_ > 0 && fifo_[(fifoHead_ + fifoCount_ - 1) % fifo_.size()].byte == hw::KEYBOARD_OVERRUN;
    if (!overrunQueued && fifoCount_ < fifo_.size()) push(hw::KEYBOARD_OVERRUN);
  }
  scheduleArrival();
}

void Keyboard::scheduleArrival() {
  arrival_ = !outputUnread_ && fifoCount_ > 0 ? std::max(fifo_[fifoHead_].time, readyAt_) : NEVER;
}

void Keyboard::byteArrives() {
  output_ = fifo_[fifoHead_].byte;
  fifoHead_ = (fifoHead_ + 1) % fifo_.size();
  --fifoCount_;
  outputUnread_ = true;
  arrival_ = NEVER;
}

void Keyboard::takeByte(uint64_t time) {
  outputUnread_ = false;
  readyAt_ = time + hw::KEYBOARD_BYTE_SPACING_DOTS;
  scheduleArrival();
}

// A held key's repeat is not stored while the keyboard cannot transmit (the
// controller holds a byte nobody has read): a key held down while
// transmission is inhibited stores only its first make code, so that typematic
// action cannot overflow the keyboard's buffer (IBM 101/102-key keyboard
// technical reference, p. 4-24). Make and break codes are stored as ever.
void Keyboard::repeatKey() {
  if (!transmissionInhibited()) send(makeCodes(*repeating_), nextRepeat_);
  ++repeatCount_;
  nextRepeat_ = repeatStart_ + repeatCount_ * DOT_CLOCK * 10 / hw::TYPEMATIC_RATE_TENTHS_HZ;
}

// While a Shift is held, the cursor block's keys come with that Shift's
// release before their make code and its press again after their break code
// (the right Shift's pair for the right Shift), so that a BIOS that knows
// only the keypad's codes sees them unshifted; its repeats are the key's own
// codes. HelpPC 2.10, "INT 9 - Hardware Keyboard Make/Break Codes".
ScanCodes Keyboard::wrapped(Key key, bool press) const {
  ScanCodes codes = press ? makeCodes(key) : breakCodes(key);
  if (!takesFakeShifts(key)) return codes;
  ScanCodes out{{}, 0};
  auto add = [&out](uint8_t byte) { out.bytes[out.length++] = byte; };
  auto fakeShifts = [&](bool released) {
    uint8_t bit = released ? hw::SCAN_BREAK_BIT : 0;
    if (leftShiftDown_) add(hw::SCAN_EXTENDED_PREFIX), add(uint8_t(hw::SCAN_LEFT_SHIFT | bit));
    if (rightShiftDown_) add(hw::SCAN_EXTENDED_PREFIX), add(uint8_t(hw::SCAN_RIGHT_SHIFT | bit));
  };
  if (press) fakeShifts(true);
  for (unsigned i = 0; i < codes.length; ++i) add(codes.bytes[i]);
  if (!press) fakeShifts(false);
  return out;
}

void Keyboard::trackShift(Key key, bool down) {
  if (key == Key::LShift) leftShiftDown_ = down;
  if (key == Key::RShift) rightShiftDown_ = down;
}

void Keyboard::press(Key key, uint64_t time) {
  send(wrapped(key, true), time);
  trackShift(key, true);
  repeating_ = key;
  repeatStart_ = time + hw::TYPEMATIC_DELAY_DOTS;
  repeatCount_ = 0;
  nextRepeat_ = repeatStart_;
}

void Keyboard::release(Key key, uint64_t time) {
  send(wrapped(key, false), time);
  trackShift(key, false);
  if (repeating_ == key) {
    repeating_.reset();
    nextRepeat_ = NEVER;
  }
}

}  // namespace pc
