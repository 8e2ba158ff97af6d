#include "viewer/scroll_controller.h"

#include "display/access.h"
#include "display/scroll.h"

namespace {

constexpr uint8_t SCAN_EXTENDED_PREFIX = hw::SCAN_EXTENDED_PREFIX;
constexpr uint8_t SCAN_DOWN_PRESSED = hw::SCAN_DOWN;
constexpr uint8_t SCAN_UP_PRESSED = hw::SCAN_UP;
constexpr uint8_t SCAN_DOWN_RELEASED = hw::SCAN_DOWN | hw::SCAN_BREAK_BIT;
constexpr uint8_t SCAN_UP_RELEASED = hw::SCAN_UP | hw::SCAN_BREAK_BIT;
constexpr uint8_t SCAN_ESC_PRESSED = hw::SCAN_ESC;
constexpr uint8_t SCAN_ENTER_PRESSED = hw::SCAN_ENTER;

constexpr int16_t SCAN_LINES_PER_ROW = int16_t(hw::CHARACTER_HEIGHT);

int16_t endLimit(int16_t rowCount) { return int16_t(rowCount * SCAN_LINES_PER_ROW - VIEW_SCAN_LINES); }

bool keyboardBufferEmpty() {
  return peekByte(BIOS_DATA_SEGMENT, hw::BDA_KEYBOARD_TAIL) == peekByte(BIOS_DATA_SEGMENT, hw::BDA_KEYBOARD_HEAD);
}

// At rest, with the BIOS's buffer empty, a pass that reads the same byte as
// the pass before (00h before the first pass) changes nothing: no rule acts
// on it again (50h and 48h would not have left the view at rest, 01h and 1Ch
// would have ended it, 00h matches none), the buffer stays empty and nothing
// coasts or is pushed. Such a pass only reads the port: once, or twice when
// the byte is E0h (see takeScanCode). Until the port shows another byte, one
// wait that reads it again and again therefore makes the very reads those
// passes would have made, at the same times, and takes the new byte at the
// same read.
bool passesChangeNothing() {
  const ScrollState& s = scrollState;
  return !s.downHeld && !s.upHeld && s.velocity == 0 && keyboardBufferEmpty();
}

// The arrows of the cursor block and the keypad Enter come as E0h and their
// keypad code; reading the next byte in its place makes them act as the keypad's.
uint8_t takeScanCode() {
  uint8_t code = passesChangeNothing() ? waitPortChange(hw::KEYBOARD_DATA, scrollState.lastScanCode)
                                       : portIn(hw::KEYBOARD_DATA);
  if (code == SCAN_EXTENDED_PREFIX) code = portIn(hw::KEYBOARD_DATA);
  return code;
}

// The port keeps showing the last byte, so many passes read the same code;
// each rule leaves the state unchanged when it reads that code again.
void applyScanCode(uint8_t code) {
  ScrollState& s = scrollState;
  if (code == SCAN_DOWN_PRESSED) {
    if (!s.downHeld) s.accelTicks = 0;
    s.downHeld = 1;
    s.upHeld = 0;
  } else if (code == SCAN_UP_PRESSED) {
    if (!s.upHeld) s.accelTicks = 0;
    s.upHeld = 1;
    s.downHeld = 0;
  } else if (code == SCAN_DOWN_RELEASED) {
    if (s.downHeld) {
      s.downHeld = 0;
      s.decelTicks = 0;
    }
  } else if (code == SCAN_UP_RELEASED) {
    if (s.upHeld) {
      s.upHeld = 0;
      s.decelTicks = 0;
    }
  } else if (code == SCAN_ESC_PRESSED || code == SCAN_ENTER_PRESSED) {
    s.quitRequested = 1;
    s.velocity = 0;
    s.downHeld = 0;
    s.upHeld = 0;
  }
}

// With interrupts off the BIOS buffers no key, but whatever it buffered before
// the view must not reach the menu afterwards. Only the low bytes are
// copied: head and tail of the BIOS's buffer share one 256-byte page.
void emptyKeyboardBuffer() {
  pokeByte(BIOS_DATA_SEGMENT, hw::BDA_KEYBOARD_TAIL, peekByte(BIOS_DATA_SEGMENT, hw::BDA_KEYBOARD_HEAD));
}

void coastTowardEnd(int16_t rowCount) {
  ScrollState& s = scrollState;
  if (s.downHeld || s.velocity <= 0) return;
  if (s.decelTicks < DECEL_PASSES_DOWN) s.decelTicks++;
  if (s.decelTicks >= DECEL_PASSES_DOWN) {
    s.velocity--;
    s.decelTicks = 0;
  }
  if (!s.upHeld) scrollStep(s.velocity, rowCount);
}

void coastTowardStart(int16_t rowCount) {
  ScrollState& s = scrollState;
  if (s.upHeld || s.velocity >= 0) return;
  if (s.decelTicks < DECEL_PASSES_UP) s.decelTicks++;
  if (s.decelTicks >= DECEL_PASSES_UP) {
    s.velocity++;
    s.decelTicks = 0;
  }
  if (!s.downHeld) scrollStep(s.velocity, rowCount);
}

// A held key always makes the pass's step, even while the velocity is still 0.
void pushTowardEnd(int16_t rowCount) {
  ScrollState& s = scrollState;
  if (!s.downHeld) return;
  if (s.accelTicks < ACCEL_PASSES) s.accelTicks++;
  if (s.accelTicks >= ACCEL_PASSES && s.velocity < MAX_VELOCITY) {
    s.velocity++;
    s.accelTicks = 0;
  }
  scrollStep(s.velocity, rowCount);
}

void pushTowardStart(int16_t rowCount) {
  ScrollState& s = scrollState;
  if (!s.upHeld) return;
  if (s.accelTicks < ACCEL_PASSES) s.accelTicks++;
  if (s.accelTicks >= ACCEL_PASSES && s.velocity > -MAX_VELOCITY) {
    s.velocity--;
    s.accelTicks = 0;
  }
  scrollStep(s.velocity, rowCount);
}

void runPass(int16_t rowCount) {
  scrollState.lastScanCode = takeScanCode();
  applyScanCode(scrollState.lastScanCode);
  emptyKeyboardBuffer();
  coastTowardEnd(rowCount);
  coastTowardStart(rowCount);
  pushTowardEnd(rowCount);
  pushTowardStart(rowCount);
}

bool endsTheView(uint8_t code) {
  return code == SCAN_ENTER_PRESSED || code == SCAN_EXTENDED_PREFIX || code == SCAN_ESC_PRESSED;
}

// The key that ended the view must have left the port, or the menu's next
// read of it would see the same press again. Reads that would give the same
// byte as the one before are skipped in one step.
void waitForEndKeyRelease() {
  uint8_t code = portIn(hw::KEYBOARD_DATA);
  while (endsTheView(code)) code = waitPortChange(hw::KEYBOARD_DATA, code);
}

}  // namespace

void scrollDocument(int16_t rowCount) {
  disableInterrupts();
  resetDisplayOrigin();
  scrollState = ScrollState{};
  while (!scrollState.quitRequested) runPass(rowCount);
  waitForEndKeyRelease();
  emptyKeyboardBuffer();
  enableInterrupts();
}

// A step beyond either end is refused whole: the view turns back, one unit
// slower, and neither the display nor the clock moves.
void scrollStep(int16_t delta, int16_t rowCount) {
  ScrollState& s = scrollState;
  int16_t limit = endLimit(rowCount);
  s.position = int16_t(s.position + delta);
  if (s.position > limit || s.position < 0) {
    if (s.position < 0) s.velocity = int16_t(-s.velocity - 1);
    if (s.position > limit) s.velocity = int16_t(1 - s.velocity);
    s.position = int16_t(s.position - delta);
    s.decelTicks = 0;
    s.accelTicks = 0;
    return;
  }
  moveDisplayOrigin(delta);
}
