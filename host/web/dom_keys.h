// What the page makes of the browser's keys: the PC key at the position a
// KeyboardEvent.code names (a PC keyboard sends scan codes by position), and
// whether the page keeps the key from the browser.
#pragma once

#include <optional>
#include <string_view>

#include "machine/keyboard/keys.h"

namespace web {

struct DomKey {
  pc::Key key;
  // The program reads it and the browser would act on it (scroll the page,
  // follow a link): the page keeps it, unless a shortcut's modifier is held.
  bool keptFromBrowser;
};

// The PC key at the position of `code` (KeyboardEvent.code), if the stand-in
// keyboard has one. The keypad is a keypad with NumLock off (KpUp, KpHome, ...),
// apart from the cursor block.
std::optional<DomKey> domKey(std::string_view code);

}  // namespace web
