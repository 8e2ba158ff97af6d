// The keys a host can press on the stand-in PC's keyboard, by the names of the
// recorder's key scripts, with the set-1 scan codes a PC keyboard sends for them
// (NumLock off).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

enum class Key : uint8_t {
  Esc, Enter, Space, Tab, Backspace,
  Up, Down, Left, Right, Home, End, PgUp, PgDn, Insert, Delete,  // cursor block
  KpUp, KpDown, KpLeft, KpRight, KpHome, KpEnd, KpPgUp, KpPgDn, KpEnter,
  KpInsert, KpDelete, Kp5, KpMinus, KpPlus, KpMultiply, KpDivide,
  LShift, RShift, LCtrl, LAlt,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Count
};

constexpr unsigned KEY_COUNT = unsigned(Key::Count);

// What a key sends at once: an optional E0h prefix and the code, and around
// them the fake shifts of keys held with Shift.
struct ScanCodes {
  static constexpr unsigned MOST = 6;  // both Shifts' fake shifts, then the key
  uint8_t bytes[MOST];
  uint8_t length;
};

ScanCodes makeCodes(Key key);   // what the keyboard sends when the key goes down
ScanCodes breakCodes(Key key);  // ... and when it comes up (make code | 80h)
// Keys whose codes the keyboard wraps in fake shifts while a Shift is held:
// the cursor block's and the keypad's /.
bool takesFakeShifts(Key key);

// A key pressed or released at a frame boundary, as a host delivers the keys
// of a script: the recorder's key scripts and the tests' runs alike.
struct KeyEvent {
  uint64_t frame;  // delivered at the start of this frame
  Key key;
  bool press;      // false: release
  bool operator==(const KeyEvent&) const = default;
};

// Key-script names: "Esc", "Enter", "Up", "KpEnter", "F1", "A", "0", ...
std::optional<Key> keyByName(std::string_view name);
std::string_view keyName(Key key);

}  // namespace pc
