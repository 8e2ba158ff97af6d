// The BIOS keyboard handler (INT 9), which turns the bytes the keyboard
// sends into the words of the BIOS buffer, and the buffer.
#include "machine/bios/bios.h"

#include "machine/hardware.h"

namespace pc {

namespace {

using namespace hw;

constexpr uint8_t EXTENDED_ASCII = 0xE0;  // in a word: a key of the cursor block
// In a word: a combination only the 101-key keyboard has, which the
// 83/84-key read throws away and the enhanced read gives with ASCII 00h.
constexpr uint8_t ENHANCED_ONLY_ASCII = 0xF0;
constexpr uint8_t F11_F12_SCAN = 0x85;  // F11 and F12 arrive as 85h and 86h in the buffer
constexpr uint8_t SHIFTED_F1_SCAN = 0x54, CTRL_F1_SCAN = 0x5E, ALT_F1_SCAN = 0x68;
constexpr uint8_t LAST_84_KEY_SCAN = 0x84;  // Ctrl+PgUp, the last code an 84-key keyboard had
constexpr uint8_t ALT_CURSOR_BLOCK = 0x50;  // Alt with a cursor-block key: its code plus 50h
constexpr uint8_t SHIFTS = KEYFLAG_LEFT_SHIFT | KEYFLAG_RIGHT_SHIFT;

// ASCII for the main block of scan codes 00h..39h, unshifted and shifted.
constexpr char UNSHIFTED[] =
    "\0\x1b" "1234567890-=\b\t" "qwertyuiop[]\r\0" "asdfghjkl;'`\0\\" "zxcvbnm,./\0*\0 ";
constexpr char SHIFTED[] =
    "\0\x1b" "!@#$%^&*()_+\b\0" "QWERTYUIOP{}\r\0" "ASDFGHJKL:\"~\0|" "ZXCVBNM<>?\0*\0 ";
constexpr uint8_t MAIN_BLOCK_CODES = sizeof(UNSHIFTED) - 1;
static_assert(sizeof(UNSHIFTED) == sizeof(SHIFTED) && MAIN_BLOCK_CODES == 0x3A);

// The keypad's digit keys with NumLock off, 47h..53h: the digit Shift types
// and the code Ctrl gives (the IBM 101/102-key keyboard's character codes and
// extended functions). With Alt the digits are typed as a character's number;
// keypad 5 alone is a 101-key combination. The cursor block's keys share the
// codes but for 4Ch, which it lacks.
struct KeypadKey {
  char digit;    // 0: no key at this code
  uint8_t ctrl;  // the scan code Ctrl gives
};
constexpr KeypadKey KEYPAD[SCAN_KEYPAD_LAST - SCAN_KEYPAD_FIRST + 1] = {
    {'7', 0x77}, {'8', 0x8D}, {'9', 0x84}, {0, 0},      {'4', 0x73}, {'5', 0x8F},
    {'6', 0x74}, {0, 0},      {'1', 0x75}, {'2', 0x91}, {'3', 0x76}, {'0', 0x92}, {'.', 0x93},
};

// The keypad's other keys, with and without E0h: the word they give alone or
// with Shift, with Ctrl and with Alt.
struct GreyKey {
  uint8_t code;
  bool extended;
  uint16_t plain, ctrl, alt;
};
constexpr GreyKey GREY_KEYS[] = {
    {SCAN_KEYPAD_MINUS, false, 0x4A2D, 0x8E00, 0x4AF0}, {SCAN_KEYPAD_PLUS, false, 0x4E2B, 0x9000, 0x4EF0},
    {SCAN_KEYPAD_STAR, false, 0x372A, 0x9600, 0x37F0},  {SCAN_SLASH, true, 0xE02F, 0x9500, 0xA400},
    {SCAN_ENTER, true, 0xE00D, 0xE00A, 0xA600},
};

uint16_t word(uint8_t scan, uint8_t ascii) { return uint16_t(scan << 8 | ascii); }

const KeypadKey* keypadKey(uint8_t code) {
  if (code < SCAN_KEYPAD_FIRST || code > SCAN_KEYPAD_LAST) return nullptr;
  const KeypadKey& key = KEYPAD[code - SCAN_KEYPAD_FIRST];
  return key.digit ? &key : nullptr;
}

const GreyKey* greyKey(uint8_t code, bool extended) {
  for (const GreyKey& key : GREY_KEYS)
    if (key.code == code && key.extended == extended) return &key;
  return nullptr;
}

uint16_t functionKeyWord(uint8_t code, uint8_t flags) {
  bool f11OrF12 = code == SCAN_F11 || code == SCAN_F12;
  uint8_t number = f11OrF12 ? uint8_t(code - SCAN_F11) : uint8_t(code - SCAN_F1);
  uint8_t scan;
  if (f11OrF12) {
    uint8_t group = flags & KEYFLAG_ALT ? 6 : flags & KEYFLAG_CTRL ? 4 : flags & SHIFTS ? 2 : 0;
    scan = uint8_t(F11_F12_SCAN + group + number);
  } else {
    uint8_t base = flags & KEYFLAG_ALT    ? ALT_F1_SCAN
                   : flags & KEYFLAG_CTRL ? CTRL_F1_SCAN
                   : flags & SHIFTS       ? SHIFTED_F1_SCAN
                                          : SCAN_F1;
    scan = uint8_t(base + number);
  }
  return word(scan, 0);
}

// Alt outranks Ctrl, and Ctrl outranks Shift.
uint16_t greyKeyWord(const GreyKey& key, uint8_t flags) {
  return flags & KEYFLAG_ALT ? key.alt : flags & KEYFLAG_CTRL ? key.ctrl : key.plain;
}

// Shift inverts the keypad to its digits, NumLock being off.
uint16_t keypadWord(uint8_t code, const KeypadKey& key, uint8_t flags) {
  if (flags & KEYFLAG_CTRL) return word(key.ctrl, 0);
  if (flags & SHIFTS) return word(code, uint8_t(key.digit));
  return word(code, code == SCAN_KEYPAD_CENTRE ? ENHANCED_ONLY_ASCII : 0);
}

// Shift leaves the cursor block as it is.
uint16_t cursorBlockWord(uint8_t code, const KeypadKey& key, uint8_t flags) {
  if (flags & KEYFLAG_ALT) return word(uint8_t(code + ALT_CURSOR_BLOCK), 0);
  if (flags & KEYFLAG_CTRL) return word(key.ctrl, EXTENDED_ASCII);
  return word(code, EXTENDED_ASCII);
}

uint16_t mainBlockWord(uint8_t code, uint8_t flags) {
  if (code >= MAIN_BLOCK_CODES) return 0;
  bool shifted = flags & SHIFTS;
  uint8_t ascii = uint8_t(shifted ? SHIFTED[code] : UNSHIFTED[code]);
  if (code == SCAN_TAB && shifted) return word(code, 0);
  if (ascii == 0) return 0;
  bool letter = (ascii | 0x20) >= 'a' && (ascii | 0x20) <= 'z';
  if (flags & KEYFLAG_ALT) return letter ? word(code, 0) : 0;
  if (flags & KEYFLAG_CTRL) return letter ? word(code, uint8_t(ascii & 0x1F)) : 0;
  return word(code, ascii);
}

uint8_t modifierFlag(uint8_t code, bool extended) {
  switch (code) {
    case SCAN_LEFT_SHIFT: return extended ? 0 : KEYFLAG_LEFT_SHIFT;  // E0 2A is a fake shift
    case SCAN_RIGHT_SHIFT: return extended ? 0 : KEYFLAG_RIGHT_SHIFT;
    case SCAN_CTRL: return KEYFLAG_CTRL;
    case SCAN_ALT: return KEYFLAG_ALT;
    default: return 0;
  }
}

// The word an 84-key keyboard's BIOS gave for `w`, or none for a combination
// only the 101-key keyboard has: a scan code past 84h or the F0h mark. The
// cursor block's E0h becomes 00h; the keypad's Enter and / (E0h in the scan
// code) take the codes of the main Enter and /.
std::optional<uint16_t> as84KeyWord(uint16_t w) {
  uint8_t scan = uint8_t(w >> 8), ascii = uint8_t(w);
  if (scan == EXTENDED_ASCII) return word(ascii == '\r' || ascii == '\n' ? SCAN_ENTER : SCAN_SLASH, ascii);
  if (scan > LAST_84_KEY_SCAN || (ascii == ENHANCED_ONLY_ASCII && scan != 0)) return std::nullopt;
  if (ascii == EXTENDED_ASCII && scan != 0) return word(scan, 0);
  return w;
}

}  // namespace

// The buffer word for a make code, or 0 when the key stores nothing; with Alt
// held the keypad's digits add to the number typed instead.
uint16_t Bios::keyWord(Bus& bus, uint8_t code, bool extended, uint8_t flags) {
  if (const GreyKey* grey = greyKey(code, extended)) return greyKeyWord(*grey, flags);
  if (const KeypadKey* key = keypadKey(code)) {
    if (extended) return code == SCAN_KEYPAD_CENTRE ? 0 : cursorBlockWord(code, *key, flags);
    if (!(flags & KEYFLAG_ALT)) return keypadWord(code, *key, flags);
    if (key->digit != '.') typeAltDigit(bus, uint8_t(key->digit - '0'));
    return 0;
  }
  if (extended) return 0;
  if ((code >= SCAN_F1 && code <= SCAN_F10) || code == SCAN_F11 || code == SCAN_F12)
    return functionKeyWord(code, flags);
  return mainBlockWord(code, flags);
}

// The number is kept modulo 256, as a byte.
void Bios::typeAltDigit(Bus& bus, uint8_t digit) {
  BiosData data(bus);
  data.setByte(BDA_ALT_KEYPAD, uint8_t(data.byte(BDA_ALT_KEYPAD) * 10 + digit));
}

// Letting go of Alt stores the character whose number was typed, if any.
void Bios::altReleased(Bus& bus) {
  BiosData data(bus);
  uint8_t character = data.byte(BDA_ALT_KEYPAD);
  data.setByte(BDA_ALT_KEYPAD, 0);
  if (character) storeKey(bus, word(0, character));
}

void Bios::keyboardInterrupt(Bus& bus, uint8_t byte) {
  if (byte == hw::SCAN_EXTENDED_PREFIX) {
    extendedPrefix_ = true;
    return;
  }
  bool extended = extendedPrefix_;
  extendedPrefix_ = false;
  if (byte == hw::KEYBOARD_OVERRUN) return;

  uint8_t code = byte & ~hw::SCAN_BREAK_BIT;
  bool released = byte & hw::SCAN_BREAK_BIT;
  BiosData data(bus);
  uint8_t flags = data.byte(hw::BDA_KEYBOARD_FLAGS);
  if (uint8_t modifier = modifierFlag(code, extended)) {
    data.setByte(hw::BDA_KEYBOARD_FLAGS, released ? uint8_t(flags & ~modifier) : uint8_t(flags | modifier));
    if (released && modifier == hw::KEYFLAG_ALT) altReleased(bus);
    return;
  }
  if (released) return;
  if (uint16_t w = keyWord(bus, code, extended, flags)) storeKey(bus, w);
}

bool Bios::storeKey(Bus& bus, uint16_t w) {
  BiosData data(bus);
  uint16_t tail = data.word(hw::BDA_KEYBOARD_TAIL);
  uint16_t next = uint16_t(tail + 2);
  if (next >= hw::BDA_KEYBOARD_BUFFER_END) next = hw::BDA_KEYBOARD_BUFFER;
  if (next == data.word(hw::BDA_KEYBOARD_HEAD)) return false;  // full: the key is lost
  data.setWord(tail, w);
  data.setWord(hw::BDA_KEYBOARD_TAIL, next);
  return true;
}

bool Bios::keyBufferEmpty(Bus& bus) const {
  BiosData data(bus);
  return data.word(hw::BDA_KEYBOARD_HEAD) == data.word(hw::BDA_KEYBOARD_TAIL);
}

std::optional<uint16_t> Bios::takeStandardKey(Bus& bus) {
  while (std::optional<uint16_t> w = takeBufferedKey(bus))
    if (std::optional<uint16_t> standard = as84KeyWord(*w)) return standard;
  return std::nullopt;
}

std::optional<uint16_t> Bios::takeBufferedKey(Bus& bus) {
  if (keyBufferEmpty(bus)) return std::nullopt;
  BiosData data(bus);
  uint16_t head = data.word(hw::BDA_KEYBOARD_HEAD);
  uint16_t w = data.word(head);
  uint16_t next = uint16_t(head + 2);
  if (next >= hw::BDA_KEYBOARD_BUFFER_END) next = hw::BDA_KEYBOARD_BUFFER;
  data.setWord(hw::BDA_KEYBOARD_HEAD, next);
  return w;
}

}  // namespace pc
