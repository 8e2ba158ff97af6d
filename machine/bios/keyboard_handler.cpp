// The BIOS keyboard handler (INT 9), which turns the bytes the keyboard
// sends into the words of the BIOS buffer, and the buffer.
#include "machine/bios/bios.h"

#include "machine/hardware.h"

namespace pc {

namespace {

constexpr uint8_t SCAN_LEFT_SHIFT = 0x2A;
constexpr uint8_t SCAN_RIGHT_SHIFT = 0x36;
constexpr uint8_t SCAN_CTRL = 0x1D;
constexpr uint8_t SCAN_ALT = 0x38;
constexpr uint8_t SCAN_TAB = 0x0F;
constexpr uint8_t SCAN_F1 = 0x3B, SCAN_F10 = 0x44, SCAN_F11 = 0x57, SCAN_F12 = 0x58;
constexpr uint8_t SCAN_KEYPAD_FIRST = 0x47, SCAN_KEYPAD_LAST = 0x53;
constexpr uint8_t SCAN_KEYPAD_MINUS = 0x4A, SCAN_KEYPAD_CENTRE = 0x4C, SCAN_KEYPAD_PLUS = 0x4E;
constexpr uint8_t EXTENDED_ASCII = 0xE0;
constexpr uint16_t KEYPAD_ENTER_WORD = 0xE00D;
constexpr uint8_t F11_F12_SCAN = 0x85;  // F11 and F12 arrive as 85h and 86h in the buffer
constexpr uint8_t SHIFTED_F1_SCAN = 0x54, CTRL_F1_SCAN = 0x5E, ALT_F1_SCAN = 0x68;

// ASCII for the main block of scan codes 00h..39h, unshifted and shifted.
constexpr char UNSHIFTED[] =
    "\0\x1b" "1234567890-=\b\t" "qwertyuiop[]\r\0" "asdfghjkl;'`\0\\" "zxcvbnm,./\0*\0 ";
constexpr char SHIFTED[] =
    "\0\x1b" "!@#$%^&*()_+\b\0" "QWERTYUIOP{}\r\0" "ASDFGHJKL:\"~\0|" "ZXCVBNM<>?\0*\0 ";
constexpr uint8_t MAIN_BLOCK_CODES = sizeof(UNSHIFTED) - 1;
static_assert(sizeof(UNSHIFTED) == sizeof(SHIFTED) && MAIN_BLOCK_CODES == 0x3A);

bool isCursorBlock(uint8_t code) {
  switch (code) {
    case 0x47: case 0x48: case 0x49: case 0x4B: case 0x4D:
    case 0x4F: case 0x50: case 0x51: case 0x52: case 0x53:
      return true;
    default:
      return false;
  }
}

uint16_t word(uint8_t scan, uint8_t ascii) { return uint16_t(scan << 8 | ascii); }

uint16_t functionKeyWord(uint8_t code, uint8_t flags) {
  bool f11OrF12 = code == SCAN_F11 || code == SCAN_F12;
  uint8_t number = f11OrF12 ? uint8_t(code - SCAN_F11) : uint8_t(code - SCAN_F1);
  uint8_t scan;
  if (f11OrF12) {
    uint8_t group = flags & hw::KEYFLAG_ALT ? 6 : flags & hw::KEYFLAG_CTRL ? 4
                    : flags & (hw::KEYFLAG_LEFT_SHIFT | hw::KEYFLAG_RIGHT_SHIFT) ? 2 : 0;
    scan = uint8_t(F11_F12_SCAN + group + number);
  } else {
    uint8_t base = flags & hw::KEYFLAG_ALT ? ALT_F1_SCAN : flags & hw::KEYFLAG_CTRL ? CTRL_F1_SCAN
                   : flags & (hw::KEYFLAG_LEFT_SHIFT | hw::KEYFLAG_RIGHT_SHIFT) ? SHIFTED_F1_SCAN : SCAN_F1;
    scan = uint8_t(base + number);
  }
  return word(scan, 0);
}

// The buffer word for a make code, or 0 when the key stores nothing.
uint16_t keyWord(uint8_t code, bool extended, uint8_t flags) {
  if (extended) {
    if (code == hw::SCAN_ENTER) return KEYPAD_ENTER_WORD;
    return isCursorBlock(code) ? word(code, EXTENDED_ASCII) : 0;
  }
  if ((code >= SCAN_F1 && code <= SCAN_F10) || code == SCAN_F11 || code == SCAN_F12)
    return functionKeyWord(code, flags);
  if (code == SCAN_KEYPAD_MINUS) return word(code, '-');
  if (code == SCAN_KEYPAD_PLUS) return word(code, '+');
  if (code == SCAN_KEYPAD_CENTRE) return 0;
  if (code >= SCAN_KEYPAD_FIRST && code <= SCAN_KEYPAD_LAST) return word(code, 0);
  if (code >= MAIN_BLOCK_CODES) return 0;
  bool shifted = flags & (hw::KEYFLAG_LEFT_SHIFT | hw::KEYFLAG_RIGHT_SHIFT);
  uint8_t ascii = uint8_t(shifted ? SHIFTED[code] : UNSHIFTED[code]);
  if (code == SCAN_TAB && shifted) return word(code, 0);
  if (ascii == 0) return 0;
  bool letter = (ascii | 0x20) >= 'a' && (ascii | 0x20) <= 'z';
  if (flags & hw::KEYFLAG_ALT) return letter ? word(code, 0) : 0;
  if (flags & hw::KEYFLAG_CTRL) return letter ? word(code, uint8_t(ascii & 0x1F)) : 0;
  return word(code, ascii);
}

uint8_t modifierFlag(uint8_t code, bool extended) {
  switch (code) {
    case SCAN_LEFT_SHIFT: return extended ? 0 : hw::KEYFLAG_LEFT_SHIFT;  // E0 2A is a fake shift
    case SCAN_RIGHT_SHIFT: return extended ? 0 : hw::KEYFLAG_RIGHT_SHIFT;
    case SCAN_CTRL: return hw::KEYFLAG_CTRL;
    case SCAN_ALT: return hw::KEYFLAG_ALT;
    default: return 0;
  }
}

}  // namespace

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
    return;
  }
  if (released) return;
  if (uint16_t w = keyWord(code, extended, flags)) storeKey(bus, w);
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
