#include "host/window/keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace window {
namespace {

std::vector<int> makeBytes(SDL_Scancode scancode) {
  auto key = pcKeyFor(scancode);
  if (!key) return {};
  pc::ScanCodes codes = pc::makeCodes(*key);
  return std::vector<int>(codes.bytes, codes.bytes + codes.length);
}

struct KeyCase {
  SDL_Scancode scancode;
  std::vector<int> make;  // what a PC keyboard sends for the key at that place
};

TEST(WindowKeys, SendWhatAPcKeyboardSendsAtThatPlace) {
  const KeyCase cases[] = {
      {SDL_SCANCODE_UP, {0xE0, 0x48}},      {SDL_SCANCODE_DOWN, {0xE0, 0x50}},
      {SDL_SCANCODE_KP_8, {0x48}},          {SDL_SCANCODE_KP_2, {0x50}},
      {SDL_SCANCODE_HOME, {0xE0, 0x47}},    {SDL_SCANCODE_KP_7, {0x47}},
      {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}}, {SDL_SCANCODE_KP_3, {0x51}},
      {SDL_SCANCODE_RETURN, {0x1C}},        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}},
      {SDL_SCANCODE_ESCAPE, {0x01}},        {SDL_SCANCODE_SPACE, {0x39}},
      {SDL_SCANCODE_A, {0x1E}},             {SDL_SCANCODE_H, {0x23}},
      {SDL_SCANCODE_P, {0x19}},             {SDL_SCANCODE_Z, {0x2C}},
      {SDL_SCANCODE_1, {0x02}},             {SDL_SCANCODE_9, {0x0A}},
      {SDL_SCANCODE_0, {0x0B}},             {SDL_SCANCODE_F1, {0x3B}},
      {SDL_SCANCODE_F10, {0x44}},           {SDL_SCANCODE_LSHIFT, {0x2A}},
      {SDL_SCANCODE_RSHIFT, {0x36}},        {SDL_SCANCODE_LCTRL, {0x1D}},
      {SDL_SCANCODE_LALT, {0x38}},          {SDL_SCANCODE_KP_0, {0x52}},
      {SDL_SCANCODE_KP_5, {0x4C}},          {SDL_SCANCODE_KP_PERIOD, {0x53}},
      {SDL_SCANCODE_KP_MINUS, {0x4A}},      {SDL_SCANCODE_KP_PLUS, {0x4E}},
      {SDL_SCANCODE_KP_MULTIPLY, {0x37}},   {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.scancode));
    EXPECT_EQ(makeBytes(c.scancode), c.make);
  }
}

TEST(WindowKeys, KeysTheStandInKeyboardLacksAreNotSent) {
  for (SDL_Scancode scancode : {SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_RCTRL,
                                SDL_SCANCODE_RALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_UNKNOWN}) {
    SCOPED_TRACE(SDL_GetScancodeName(scancode));
    EXPECT_FALSE(pcKeyFor(scancode).has_value());
  }
}

struct HotKeyCase {
  SDL_Scancode scancode;
  SDL_Keycode key;  // what the layout makes of it
  Uint16 modifiers;
  HotKey expected;
};

TEST(WindowKeys, HotKeysAreTheWindowsOwn) {
  const HotKeyCase cases[] = {
      {SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, HotKey::ToggleFullscreen},
      {SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, HotKey::Screenshot},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, HotKey::ToggleFullscreen},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT, HotKey::ToggleFullscreen},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_LALT | KMOD_NUM, HotKey::ToggleFullscreen},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, HotKey::None},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NUM | KMOD_CAPS, HotKey::None},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, HotKey::None},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LALT, HotKey::None},
      {SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, HotKey::None},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_LALT, HotKey::None},
      {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, HotKey::CopyText},
      {SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL | KMOD_RSHIFT | KMOD_CAPS | KMOD_NUM, HotKey::CopyText},
      {SDL_SCANCODE_I, SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, HotKey::CopyText},  // a Dvorak layout's C
      {SDL_SCANCODE_C, SDLK_j, KMOD_LCTRL | KMOD_LSHIFT, HotKey::None},      // ... and its J
      {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, HotKey::None},
      {SDL_SCANCODE_C, SDLK_c, KMOD_LSHIFT, HotKey::None},
      {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL | KMOD_LSHIFT | KMOD_LALT, HotKey::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << SDL_GetScancodeName(c.scancode) << " with modifiers " << c.modifiers);
    EXPECT_EQ(hotKeyFor(c.scancode, c.key, c.modifiers), c.expected);
  }
}

}  // namespace
}  // namespace window
