#include "host/web/dom_keys.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace web {
namespace {

std::vector<int> makeBytes(std::string_view code) {
  auto key = domKey(code);
  if (!key) return {};
  pc::ScanCodes codes = pc::makeCodes(key->key);
  return std::vector<int>(codes.bytes, codes.bytes + codes.length);
}

struct KeyCase {
  std::string_view code;
  std::vector<int> make;  // what a PC keyboard sends for the key at that place
  bool kept;              // the page keeps it from the browser
};

TEST(PageKeys, SendWhatAPcKeyboardSendsAtThatPlace) {
  const KeyCase cases[] = {
      {"ArrowUp", {0xE0, 0x48}, true},   {"ArrowDown", {0xE0, 0x50}, true},
      {"Numpad8", {0x48}, true},         {"Numpad2", {0x50}, true},
      {"Home", {0xE0, 0x47}, true},      {"Numpad7", {0x47}, true},
      {"PageDown", {0xE0, 0x51}, true},  {"Numpad3", {0x51}, true},
      {"Enter", {0x1C}, true},           {"NumpadEnter", {0xE0, 0x1C}, true},
      {"Escape", {0x01}, true},          {"Space", {0x39}, true},
      {"KeyA", {0x1E}, true},            {"KeyH", {0x23}, true},
      {"KeyP", {0x19}, true},            {"KeyZ", {0x2C}, true},
      {"Digit1", {0x02}, true},          {"Digit0", {0x0B}, true},
      {"ShiftLeft", {0x2A}, false},      {"ControlLeft", {0x1D}, false},
      {"Tab", {0x0F}, false},            {"F1", {0x3B}, false},
      {"F12", {0x58}, false},
      {"Numpad0", {0x52}, true},         {"Numpad5", {0x4C}, true},
      {"NumpadDecimal", {0x53}, true},   {"NumpadSubtract", {0x4A}, true},
      {"NumpadAdd", {0x4E}, true},       {"NumpadMultiply", {0x37}, true},
      {"NumpadDivide", {0xE0, 0x35}, true},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(makeBytes(c.code), c.make) << c.code;
    ASSERT_TRUE(domKey(c.code)) << c.code;
    EXPECT_EQ(domKey(c.code)->keptFromBrowser, c.kept) << c.code;
  }
}

// Keys the stand-in keyboard has no key for, and codes that only look like
// a letter or a digit, reach nothing and stay the browser's.
TEST(PageKeys, LeaveKeysThePcKeyboardLacksToTheBrowser) {
  for (std::string_view code : {"", "Key", "KeyAA", "Keya", "Digit", "Digit10", "Backquote", "MetaLeft", "F13",
                                "NumpadEqual", "arrowup", "Unidentified"})
    EXPECT_FALSE(domKey(code)) << code;
}

}  // namespace
}  // namespace web
