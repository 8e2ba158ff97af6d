// What the window makes of the host's keys: the PC key a physical key is
// (by position, as a PC keyboard sends scan codes by position), or one of the
// window's own hot keys, which the program never sees.
#pragma once

#include <SDL.h>

#include <optional>

#include "machine/keyboard/keys.h"

namespace window {

// The PC key at the position of `scancode`, if the stand-in keyboard has one.
// The keypad is a keypad with NumLock off (KpUp, KpHome, ...), apart from the
// cursor block.
std::optional<pc::Key> pcKeyFor(SDL_Scancode scancode);

enum class HotKey { None, ToggleFullscreen, Screenshot, CopyText };

// Alt+Enter and F11 toggle fullscreen, F12 takes a screenshot (keys by
// position, `scancode`); Ctrl+Shift+C copies the screen as text (by the
// letter the layout gives the key, `key`, as desktops take that shortcut).
HotKey hotKeyFor(SDL_Scancode scancode, SDL_Keycode key, Uint16 modifiers);

}  // namespace window
