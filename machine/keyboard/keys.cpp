#include "machine/keyboard/keys.h"

#include <array>

#include "machine/hardware.h"

namespace pc {
namespace {

// How a key's code is sent: alone, after E0h, or after E0h and wrapped in
// fake shifts while a Shift is held.
enum Sent : uint8_t { ALONE, E0, E0_FAKE_SHIFTS };

struct KeyInfo {
  std::string_view name;
  uint8_t code;
  Sent sent;
};

constexpr std::array<KeyInfo, KEY_COUNT> KEYS = {{
    {"Esc", hw::SCAN_ESC, ALONE},
    {"Enter", hw::SCAN_ENTER, ALONE},
    {"Space", 0x39, ALONE},
    {"Tab", hw::SCAN_TAB, ALONE},
    {"Backspace", 0x0E, ALONE},
    {"Up", hw::SCAN_UP, E0_FAKE_SHIFTS},
    {"Down", hw::SCAN_DOWN, E0_FAKE_SHIFTS},
    {"Left", 0x4B, E0_FAKE_SHIFTS},
    {"Right", 0x4D, E0_FAKE_SHIFTS},
    {"Home", 0x47, E0_FAKE_SHIFTS},
    {"End", 0x4F, E0_FAKE_SHIFTS},
    {"PgUp", 0x49, E0_FAKE_SHIFTS},
    {"PgDn", 0x51, E0_FAKE_SHIFTS},
    {"Insert", 0x52, E0_FAKE_SHIFTS},
    {"Delete", 0x53, E0_FAKE_SHIFTS},
    {"KpUp", hw::SCAN_UP, ALONE},
    {"KpDown", hw::SCAN_DOWN, ALONE},
    {"KpLeft", 0x4B, ALONE},
    {"KpRight", 0x4D, ALONE},
    {"KpHome", 0x47, ALONE},
    {"KpEnd", 0x4F, ALONE},
    {"KpPgUp", 0x49, ALONE},
    {"KpPgDn", 0x51, ALONE},
    {"KpEnter", hw::SCAN_ENTER, E0},
    {"KpInsert", 0x52, ALONE},
    {"KpDelete", 0x53, ALONE},
    {"Kp5", hw::SCAN_KEYPAD_CENTRE, ALONE},
    {"KpMinus", hw::SCAN_KEYPAD_MINUS, ALONE},
    {"KpPlus", hw::SCAN_KEYPAD_PLUS, ALONE},
    {"KpMultiply", hw::SCAN_KEYPAD_STAR, ALONE},
    {"KpDivide", hw::SCAN_SLASH, E0_FAKE_SHIFTS},
    {"LShift", hw::SCAN_LEFT_SHIFT, ALONE},
    {"RShift", hw::SCAN_RIGHT_SHIFT, ALONE},
    {"LCtrl", hw::SCAN_CTRL, ALONE},
    {"LAlt", hw::SCAN_ALT, ALONE},
    {"F1", hw::SCAN_F1, ALONE},
    {"F2", 0x3C, ALONE},
    {"F3", 0x3D, ALONE},
    {"F4", 0x3E, ALONE},
    {"F5", 0x3F, ALONE},
    {"F6", 0x40, ALONE},
    {"F7", 0x41, ALONE},
    {"F8", 0x42, ALONE},
    {"F9", 0x43, ALONE},
    {"F10", hw::SCAN_F10, ALONE},
    {"F11", hw::SCAN_F11, ALONE},
    {"F12", hw::SCAN_F12, ALONE},
    {"A", 0x1E, ALONE}, {"B", 0x30, ALONE}, {"C", 0x2E, ALONE}, {"D", 0x20, ALONE}, {"E", 0x12, ALONE},
    {"F", 0x21, ALONE}, {"G", 0x22, ALONE}, {"H", 0x23, ALONE}, {"I", 0x17, ALONE}, {"J", 0x24, ALONE},
    {"K", 0x25, ALONE}, {"L", 0x26, ALONE}, {"M", 0x32, ALONE}, {"N", 0x31, ALONE}, {"O", 0x18, ALONE},
    {"P", 0x19, ALONE}, {"Q", 0x10, ALONE}, {"R", 0x13, ALONE}, {"S", 0x1F, ALONE}, {"T", 0x14, ALONE},
    {"U", 0x16, ALONE}, {"V", 0x2F, ALONE}, {"W", 0x11, ALONE}, {"X", 0x2D, ALONE}, {"Y", 0x15, ALONE},
    {"Z", 0x2C, ALONE}, {"0", 0x0B, ALONE}, {"1", 0x02, ALONE}, {"2", 0x03, ALONE}, {"3", 0x04, ALONE},
    {"4", 0x05, ALONE}, {"5", 0x06, ALONE}, {"6", 0x07, ALONE}, {"7", 0x08, ALONE}, {"8", 0x09, ALONE},
    {"9", 0x0A, ALONE},
}};

ScanCodes codes(Key key, uint8_t breakBit) {
  const KeyInfo& info = KEYS[unsigned(key)];
  uint8_t code = uint8_t(info.code | breakBit);
  if (info.sent != ALONE) return {{hw::SCAN_EXTENDED_PREFIX, code}, 2};
  return {{code}, 1};
}

}  // namespace

ScanCodes makeCodes(Key key) { return codes(key, 0); }
ScanCodes breakCodes(Key key) { return codes(key, hw::SCAN_BREAK_BIT); }
bool takesFakeShifts(Key key) { return KEYS[unsigned(key)].sent == E0_FAKE_SHIFTS; }

std::optional<Key> keyByName(std::string_view name) {
  for (unsigned i = 0; i < KEY_COUNT; ++i)
    if (KEYS[i].name == name) return Key(i);
  return std::nullopt;
}

std::string_view keyName(Key key) { return KEYS[unsigned(key)].name; }

}  // namespace pc
