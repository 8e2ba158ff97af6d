#include "host/web/dom_keys.h"

#include <utility>

namespace web {
namespace {

using pc::Key;

struct Entry {
  std::string_view code;
  Key key;
  bool kept;
};

// The function keys and Tab stay the browser's (its own shortcuts, moving
// the focus); everything the program reads or the page would scroll by is
// kept.
constexpr Entry KEY_TABLE[] = {
    {"Escape", Key::Esc, true},
    {"Enter", Key::Enter, true},
    {"Space", Key::Space, true},
    {"Tab", Key::Tab, false},
    {"Backspace", Key::Backspace, true},
    {"ArrowUp", Key::Up, true},
    {"ArrowDown", Key::Down, true},
    {"ArrowLeft", Key::Left, true},
    {"ArrowRight", Key::Right, true},
    {"Home", Key::Home, true},
    {"End", Key::End, true},
    {"PageUp", Key::PgUp, true},
    {"PageDown", Key::PgDn, true},
    {"Insert", Key::Insert, true},
    {"Delete", Key::Delete, true},
    {"Numpad8", Key::KpUp, true},
    {"Numpad2", Key::KpDown, true},
    {"Numpad4", Key::KpLeft, true},
    {"Numpad6", Key::KpRight, true},
    {"Numpad7", Key::KpHome, true},
    {"Numpad1", Key::KpEnd, true},
    {"Numpad9", Key::KpPgUp, true},
    {"Numpad3", Key::KpPgDn, true},
    {"NumpadEnter", Key::KpEnter, true},
    {"Numpad0", Key::KpInsert, true},
    {"NumpadDecimal", Key::KpDelete, true},
    {"Numpad5", Key::Kp5, true},
    {"NumpadSubtract", Key::KpMinus, true},
    {"NumpadAdd", Key::KpPlus, true},
    {"NumpadMultiply", Key::KpMultiply, true},
    {"NumpadDivide", Key::KpDivide, true},
    {"ShiftLeft", Key::LShift, false},
    {"ShiftRight", Key::RShift, false},
    {"ControlLeft", Key::LCtrl, false},
    {"AltLeft", Key::LAlt, false},
    {"F1", Key::F1, false},
    {"F2", Key::F2, false},
    {"F3", Key::F3, false},
    {"F4", Key::F4, false},
    {"F5", Key::F5, false},
    {"F6", Key::F6, false},
    {"F7", Key::F7, false},
    {"F8", Key::F8, false},
    {"F9", Key::F9, false},
    {"F10", Key::F10, false},
    {"F11", Key::F11, false},
    {"F12", Key::F12, false},
};

// "KeyA".."KeyZ" and "Digit0".."Digit9": the letters and digits in a row, as
// Key has them.
std::optional<Key> letterOrDigit(std::string_view code) {
  constexpr std::string_view LETTER = "Key", DIGIT = "Digit";
  if (code.size() == LETTER.size() + 1 && code.starts_with(LETTER)) {
    char c = code.back();
    if (c >= 'A' && c <= 'Z') return Key(unsigned(Key::A) + unsigned(c - 'A'));
  }
  if (code.size() == DIGIT.size() + 1 && code.starts_with(DIGIT)) {
    char c = code.back();
    if (c >= '0' && c <= '9') return Key(unsigned(Key::Digit0) + unsigned(c - '0'));
  }
  return std::nullopt;
}

}  // namespace

std::optional<DomKey> domKey(std::string_view code) {
  if (auto key = letterOrDigit(code)) return DomKey{*key, true};
  for (const Entry& entry : KEY_TABLE)
    if (entry.code == code) return DomKey{entry.key, entry.kept};
  return std::nullopt;
}

}  // namespace web
