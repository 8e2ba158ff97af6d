#include "host/window/keys.h"

#include <utility>

namespace window {
namespace {

using pc::Key;

constexpr std::pair<SDL_Scancode, Key> KEY_TABLE[] = {
    {SDL_SCANCODE_ESCAPE, Key::Esc},
    {SDL_SCANCODE_RETURN, Key::Enter},
    {SDL_SCANCODE_SPACE, Key::Space},
    {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_BACKSPACE, Key::Backspace},
    {SDL_SCANCODE_UP, Key::Up},
    {SDL_SCANCODE_DOWN, Key::Down},
    {SDL_SCANCODE_LEFT, Key::Left},
    {SDL_SCANCODE_RIGHT, Key::Right},
    {SDL_SCANCODE_HOME, Key::Home},
    {SDL_SCANCODE_END, Key::End},
    {SDL_SCANCODE_PAGEUP, Key::PgUp},
    {SDL_SCANCODE_PAGEDOWN, Key::PgDn},
    {SDL_SCANCODE_INSERT, Key::Insert},
    {SDL_SCANCODE_DELETE, Key::Delete},
    {SDL_SCANCODE_KP_8, Key::KpUp},
    {SDL_SCANCODE_KP_2, Key::KpDown},
    {SDL_SCANCODE_KP_4, Key::KpLeft},
    {SDL_SCANCODE_KP_6, Key::KpRight},
    {SDL_SCANCODE_KP_7, Key::KpHome},
    {SDL_SCANCODE_KP_1, Key::KpEnd},
    {SDL_SCANCODE_KP_9, Key::KpPgUp},
    {SDL_SCANCODE_KP_3, Key::KpPgDn},
    {SDL_SCANCODE_KP_ENTER, Key::KpEnter},
    {SDL_SCANCODE_KP_0, Key::KpInsert},
    {SDL_SCANCODE_KP_PERIOD, Key::KpDelete},
    {SDL_SCANCODE_KP_5, Key::Kp5},
    {SDL_SCANCODE_KP_MINUS, Key::KpMinus},
    {SDL_SCANCODE_KP_PLUS, Key::KpPlus},
    {SDL_SCANCODE_KP_MULTIPLY, Key::KpMultiply},
    {SDL_SCANCODE_KP_DIVIDE, Key::KpDivide},
    {SDL_SCANCODE_LSHIFT, Key::LShift},
    {SDL_SCANCODE_RSHIFT, Key::RShift},
    {SDL_SCANCODE_LCTRL, Key::LCtrl},
    {SDL_SCANCODE_LALT, Key::LAlt},
    {SDL_SCANCODE_F1, Key::F1},
    {SDL_SCANCODE_F2, Key::F2},
    {SDL_SCANCODE_F3, Key::F3},
    {SDL_SCANCODE_F4, Key::F4},
    {SDL_SCANCODE_F5, Key::F5},
    {SDL_SCANCODE_F6, Key::F6},
    {SDL_SCANCODE_F7, Key::F7},
    {SDL_SCANCODE_F8, Key::F8},
    {SDL_SCANCODE_F9, Key::F9},
    {SDL_SCANCODE_F10, Key::F10},
    {SDL_SCANCODE_F11, Key::F11},
    {SDL_SCANCODE_F12, Key::F12},
    {SDL_SCANCODE_0, Key::Digit0},
};

}  // namespace

std::optional<pc::Key> pcKeyFor(SDL_Scancode scancode) {
  // SDL numbers the letters A..Z and the digits 1..9 in a row, as Key does.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return Key(unsigned(Key::A) + (scancode - SDL_SCANCODE_A));
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return Key(unsigned(Key::Digit1) + (scancode - SDL_SCANCODE_1));
  for (auto [from, to] : KEY_TABLE)
    if (from == scancode) return to;
  return std::nullopt;
}

HotKey hotKeyFor(SDL_Scancode scancode, SDL_Keycode key, Uint16 modifiers) {
  Uint16 held = modifiers & (KMOD_CTRL | KMOD_SHIFT | KMOD_ALT | KMOD_GUI);
  bool ctrl = held & KMOD_CTRL, shift = held & KMOD_SHIFT;
  if (key == SDLK_c && ctrl && shift && !(held & (KMOD_ALT | KMOD_GUI))) return HotKey::CopyText;
  switch (scancode) {
    case SDL_SCANCODE_F11: return HotKey::ToggleFullscreen;
    case SDL_SCANCODE_F12: return HotKey::Screenshot;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return (modifiers & KMOD_ALT) ? HotKey::ToggleFullscreen : HotKey::None;
    default: return HotKey::None;
  }
}

}  // namespace window
