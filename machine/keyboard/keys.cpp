#include "machine/keyboard/keys.h"

#include <array>

#include "machine/hardware.h"

namespace pc {
namespace {

struct KeyInfo {
  std::string_view name;
  uint8_t code;
  bool extended;  // sent with an E0h prefix
};

constexpr std::array<KeyInfo, KEY_COUNT> KEYS = {{
    {"Esc", 0x01, false},     {"Enter", 0x1C, false},   {"Space", 0x39, false},
    {"Tab", 0x0F, false},     {"Backspace", 0x0E, false},
    {"Up", 0x48, true},       {"Down", 0x50, true},     {"Left", 0x4B, true},
    {"Right", 0x4D, true},    {"Home", 0x47, true},     {"End", 0x4F, true},
    {"PgUp", 0x49, true},     {"PgDn", 0x51, true},     {"Insert", 0x52, true},
    {"Delete", 0x53, true},
    {"KpUp", 0x48, false},    {"KpDown", 0x50, false},  {"KpLeft", 0x4B, false},
    {"KpRight", 0x4D, false}, {"KpHome", 0x47, false},  {"KpEnd", 0x4F, false},
    {"KpPgUp", 0x49, false},  {"KpPgDn", 0x51, false},  {"KpEnter", 0x1C, true},
    {"LShift", 0x2A, false},  {"RShift", 0x36, false},  {"LCtrl", 0x1D, false},
    {"LAlt", 0x38, false},
    {"F1", 0x3B, false},      {"F2", 0x3C, false},      {"F3", 0x3D, false},
    {"F4", 0x3E, false},      {"F5", 0x3F, false},      {"F6", 0x40, false},
    {"F7", 0x41, false},      {"F8", 0x42, false},      {"F9", 0x43, false},
    {"F10", 0x44, false},     {"F11", 0x57, false},     {"F12", 0x58, false},
    {"A", 0x1E, false}, {"B", 0x30, false}, {"C", 0x2E, false}, {"D", 0x20, false},
    {"E", 0x12, false}, {"F", 0x21, false}, {"G", 0x22, false}, {"H", 0x23, false},
    {"I", 0x17, false}, {"J", 0x24, false}, {"K", 0x25, false}, {"L", 0x26, false},
    {"M", 0x32, false}, {"N", 0x31, false}, {"O", 0x18, false}, {"P", 0x19, false},
    {"Q", 0x10, false}, {"R", 0x13, false}, {"S", 0x1F, false}, {"T", 0x14, false},
    {"U", 0x16, false}, {"V", 0x2F, false}, {"W", 0x11, false}, {"X", 0x2D, false},
    {"Y", 0x15, false}, {"Z", 0x2C, false},
    {"0", 0x0B, false}, {"1", 0x02, false}, {"2", 0x03, false}, {"3", 0x04, false},
    {"4", 0x05, false}, {"5", 0x06, false}, {"6", 0x07, false}, {"7", 0x08, false},
    {"8", 0x09, false}, {"9", 0x0A, false},
}};

ScanCodes codes(Key key, uint8_t breakBit) {
  const KeyInfo& info = KEYS[unsigned(key)];
  uint8_t code = uint8_t(info.code | breakBit);
  if (info.extended) return {{hw::SCAN_EXTENDED_PREFIX, code}, 2};
  return {{code, 0}, 1};
}

}  // namespace

ScanCodes makeCodes(Key key) { return codes(key, 0); }
ScanCodes breakCodes(Key key) { return codes(key, hw::SCAN_BREAK_BIT); }

std::optional<Key> keyByName(std::string_view name) {
  for (unsigned i = 0; i < KEY_COUNT; ++i)
    if (KEYS[i].name == name) return Key(i);
  return std::nullopt;
}

std::string_view keyName(Key key) { return KEYS[unsigned(key)].name; }

}  // namespace pc
