// The BIOS's keyboard handler with Shift, Ctrl and Alt on the cursor block
// and the keypad (NumLock off), and what DOS's key read, through the BIOS's
// 83/84-key read, gives the program of each word. The rows are those of
// docs/keyboard.md.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "machine/hardware.h"
#include "machine/keyboard/keys.h"
#include "machine/machine.h"

namespace {

using pc::Key;

constexpr Key NONE = Key::Count;

struct Case {
  Key modifier;             // held over the keys, or NONE
  std::vector<Key> keys;    // tapped in turn
  std::optional<uint16_t> word;  // what the handler stores, if anything
  std::vector<uint8_t> reads;    // what DOS's key read gives for it
};

uint16_t biosWord(const pc::Machine& machine, uint16_t offset) {
  return uint16_t(machine.biosDataByte(offset) | machine.biosDataByte(uint16_t(offset + 1)) << 8);
}

std::vector<uint16_t> bufferedWords(const pc::Machine& machine) {
  std::vector<uint16_t> words;
  for (uint16_t at = biosWord(machine, hw::BDA_KEYBOARD_HEAD); at != biosWord(machine, hw::BDA_KEYBOARD_TAIL);) {
    words.push_back(biosWord(machine, at));
    at = uint16_t(at + 2 == hw::BDA_KEYBOARD_BUFFER_END ? hw::BDA_KEYBOARD_BUFFER : at + 2);
  }
  return words;
}

uint8_t dosRead(pc::Machine& machine) {
  pc::Registers regs;
  regs.ax = pc::withAh(hw::DOS_DIRECT_INPUT);
  machine.interrupt(hw::INT_DOS, regs);
  return regs.al();
}

std::string what(const Case& c) {
  std::string text = c.modifier == NONE ? "" : std::string(pc::keyName(c.modifier)) + "+";
  for (Key key : c.keys) text += std::string(pc::keyName(key)) + " ";
  return text;
}

// Each case's keys, then A (61h) as a mark: the bytes DOS's read gives
// before the mark are the case's.
void check(const Case& c) {
  pc::Machine machine;
  machine.boot("QUORVIEW");
  auto tap = [&machine](Key key) {
    machine.pressKey(key);
    machine.runToFrameEnd();
    machine.releaseKey(key);
    machine.runToFrameEnd();
  };
  if (c.modifier != NONE) machine.pressKey(c.modifier);
  for (Key key : c.keys) tap(key);
  if (c.modifier != NONE) machine.releaseKey(c.modifier);
  tap(Key::A);
  std::vector<uint16_t> words = bufferedWords(machine);
  ASSERT_FALSE(words.empty()) << what(c);
  EXPECT_EQ(words.back(), 0x1E61) << what(c);
  words.pop_back();
  EXPECT_EQ(words, c.word ? std::vector<uint16_t>{*c.word} : std::vector<uint16_t>{}) << what(c);
  std::vector<uint8_t> reads;
  for (uint8_t read; (read = dosRead(machine)) != 'a';) reads.push_back(read);
  EXPECT_EQ(reads, c.reads) << what(c);
  EXPECT_EQ(machine.biosDataByte(hw::BDA_KEYBOARD_FLAGS), 0) << what(c);
}

TEST(KeyboardHandler, TheCursorBlockWithShiftCtrlAndAlt) {
  const Case cases[] = {
      {NONE, {Key::Up}, 0x48E0, {0x00, 0x48}},
      {Key::LShift, {Key::Up}, 0x48E0, {0x00, 0x48}},  // its fake shifts change nothing
      {Key::LCtrl, {Key::Up}, 0x8DE0, {}},             // past 84h: the 83/84-key read drops it
      {Key::LAlt, {Key::Up}, 0x9800, {}},
      {NONE, {Key::Down}, 0x50E0, {0x00, 0x50}},
      {Key::RShift, {Key::Down}, 0x50E0, {0x00, 0x50}},
      {Key::LCtrl, {Key::Down}, 0x91E0, {}},
      {Key::LAlt, {Key::Down}, 0xA000, {}},
      {Key::LCtrl, {Key::Home}, 0x77E0, {0x00, 0x77}},
      {Key::LAlt, {Key::Home}, 0x9700, {}},
      {Key::LCtrl, {Key::PgUp}, 0x84E0, {0x00, 0x84}},
      {Key::LAlt, {Key::PgUp}, 0x9900, {}},
      {Key::LCtrl, {Key::Left}, 0x73E0, {0x00, 0x73}},
      {Key::LAlt, {Key::Left}, 0x9B00, {}},
      {Key::LCtrl, {Key::Right}, 0x74E0, {0x00, 0x74}},
      {Key::LAlt, {Key::Right}, 0x9D00, {}},
      {Key::LCtrl, {Key::End}, 0x75E0, {0x00, 0x75}},
      {Key::LAlt, {Key::End}, 0x9F00, {}},
      {Key::LCtrl, {Key::PgDn}, 0x76E0, {0x00, 0x76}},
      {Key::LAlt, {Key::PgDn}, 0xA100, {}},
      {Key::LShift, {Key::Insert}, 0x52E0, {0x00, 0x52}},
      {Key::LCtrl, {Key::Insert}, 0x92E0, {}},
      {Key::LAlt, {Key::Insert}, 0xA200, {}},
      {Key::LCtrl, {Key::Delete}, 0x93E0, {}},
      {Key::LAlt, {Key::Delete}, 0xA300, {}},
  };
  for (const Case& c : cases) check(c);
}

TEST(KeyboardHandler, TheKeypadWithShiftCtrlAndAlt) {
  const Case cases[] = {
      {NONE, {Key::KpUp}, 0x4800, {0x00, 0x48}},
      {Key::LShift, {Key::KpUp}, 0x4838, {'8'}},  // Shift inverts the keypad to its digits
      {Key::RShift, {Key::KpDown}, 0x5032, {'2'}},
      {Key::LCtrl, {Key::KpUp}, 0x8D00, {}},
      {Key::LCtrl, {Key::KpDown}, 0x9100, {}},
      {Key::LShift, {Key::KpHome}, 0x4737, {'7'}},
      {Key::LCtrl, {Key::KpHome}, 0x7700, {0x00, 0x77}},
      {Key::LShift, {Key::KpPgUp}, 0x4939, {'9'}},
      {Key::LCtrl, {Key::KpPgUp}, 0x8400, {0x00, 0x84}},
      {Key::LShift, {Key::KpLeft}, 0x4B34, {'4'}},
      {Key::LCtrl, {Key::KpLeft}, 0x7300, {0x00, 0x73}},
      {Key::LShift, {Key::KpRight}, 0x4D36, {'6'}},
      {Key::LCtrl, {Key::KpRight}, 0x7400, {0x00, 0x74}},
      {Key::LShift, {Key::KpEnd}, 0x4F31, {'1'}},
      {Key::LCtrl, {Key::KpEnd}, 0x7500, {0x00, 0x75}},
      {Key::LShift, {Key::KpPgDn}, 0x5133, {'3'}},
      {Key::LCtrl, {Key::KpPgDn}, 0x7600, {0x00, 0x76}},
      {NONE, {Key::KpInsert}, 0x5200, {0x00, 0x52}},
      {Key::LShift, {Key::KpInsert}, 0x5230, {'0'}},
      {Key::LCtrl, {Key::KpInsert}, 0x9200, {}},
      {NONE, {Key::KpDelete}, 0x5300, {0x00, 0x53}},
      {Key::LShift, {Key::KpDelete}, 0x532E, {'.'}},
      {Key::LCtrl, {Key::KpDelete}, 0x9300, {}},
      {Key::LAlt, {Key::KpDelete}, std::nullopt, {}},
      {NONE, {Key::Kp5}, 0x4CF0, {}},  // only the 101-key keyboard's BIOS gives keypad 5 alone
      {Key::LShift, {Key::Kp5}, 0x4C35, {'5'}},
      {Key::LCtrl, {Key::Kp5}, 0x8F00, {}},
      {NONE, {Key::KpMinus}, 0x4A2D, {'-'}},
      {Key::LCtrl, {Key::KpMinus}, 0x8E00, {}},
      {Key::LAlt, {Key::KpMinus}, 0x4AF0, {}},
      {Key::LShift, {Key::KpPlus}, 0x4E2B, {'+'}},
      {Key::LCtrl, {Key::KpPlus}, 0x9000, {}},
      {Key::LAlt, {Key::KpPlus}, 0x4EF0, {}},
      {NONE, {Key::KpMultiply}, 0x372A, {'*'}},
      {Key::LCtrl, {Key::KpMultiply}, 0x9600, {}},
      {Key::LAlt, {Key::KpMultiply}, 0x37F0, {}},
      {NONE, {Key::KpDivide}, 0xE02F, {'/'}},
      {Key::LShift, {Key::KpDivide}, 0xE02F, {'/'}},
      {Key::LCtrl, {Key::KpDivide}, 0x9500, {}},
      {Key::LAlt, {Key::KpDivide}, 0xA400, {}},
      {NONE, {Key::KpEnter}, 0xE00D, {'\r'}},
      {Key::LShift, {Key::KpEnter}, 0xE00D, {'\r'}},
      {Key::LCtrl, {Key::KpEnter}, 0xE00A, {'\n'}},
      {Key::LAlt, {Key::KpEnter}, 0xA600, {}},
  };
  for (const Case& c : cases) check(c);
}

// Alt held while the keypad's digits are typed stores, when it is let go,
// the character of that number, modulo 256; 0 stores nothing.
TEST(KeyboardHandler, AltAndTheKeypadsDigitsTypeACharactersNumber) {
  const Case cases[] = {
      {Key::LAlt, {Key::KpHome, Key::KpDown}, 0x0048, {'H'}},               // 72
      {Key::LAlt, {Key::KpUp, Key::KpInsert}, 0x0050, {'P'}},               // 80
      {Key::LAlt, {Key::KpEnd, Key::KpPgDn}, 0x000D, {'\r'}},               // 13
      {Key::LAlt, {Key::KpDown, Key::KpHome}, 0x001B, {0x1B}},              // 27
      {Key::LAlt, {Key::KpPgDn, Key::KpDown, Key::KpUp}, 0x0048, {'H'}},    // 328
      {Key::LAlt, {Key::KpDown, Key::Kp5, Key::KpRight}, std::nullopt, {}},  // 256
      {Key::LAlt, {Key::KpInsert}, std::nullopt, {}},
      {Key::LAlt, {Key::KpLeft, Key::KpDelete, Key::KpRight}, 0x002E, {'.'}},  // Del adds no digit: 46
  };
  for (const Case& c : cases) check(c);
}

TEST(KeyboardHandler, AltOutranksCtrlAndCtrlOutranksShift) {
  for (auto [first, second, key, word] : {std::tuple{Key::LCtrl, Key::LAlt, Key::Up, uint16_t(0x9800)},
                                          std::tuple{Key::LShift, Key::LCtrl, Key::KpUp, uint16_t(0x8D00)},
                                          std::tuple{Key::LShift, Key::LAlt, Key::Down, uint16_t(0xA000)}}) {
    pc::Machine machine;
    machine.boot("QUORVIEW");
    machine.pressKey(first);
    machine.pressKey(second);
    machine.pressKey(key);
    machine.releaseKey(key);
    machine.releaseKey(second);
    machine.releaseKey(first);
    machine.runToFrameEnd();
    EXPECT_EQ(bufferedWords(machine), std::vector<uint16_t>{word}) << pc::keyName(first) << "+" << pc::keyName(second);
  }
}

}  // namespace
