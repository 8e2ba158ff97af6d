// The keyboard and its controller as port 60h shows them, the BIOS keyboard
// handler with the interrupt flag, and the DOS key read.
#include <gtest/gtest.h>

#include <vector>

#include "machine/hardware.h"
#include "machine/keyboard/keys.h"
#include "machine/machine.h"
#include "tests/machine/machine_probe.h"

namespace {

using namespace probe;
using pc::Key;

constexpr uint64_t SPACING = hw::KEYBOARD_BYTE_SPACING_DOTS;

struct Arrival {
  uint8_t byte;
  uint64_t clock;
  bool operator==(const Arrival&) const = default;
};

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override { machine.boot("QUORVIEW"); }

  // Polls port 64h and reads each byte from port 60h as it lands, until
  // `until` on the clock.
  std::vector<Arrival> takeBytes(uint64_t until) {
    std::vector<Arrival> got;
    while (machine.clock() < until)
      if (machine.in(hw::KEYBOARD_STATUS) & hw::KEYBOARD_STATUS_OUTPUT_FULL)
        got.push_back({machine.in(hw::KEYBOARD_DATA), machine.clock()});
    return got;
  }

  static std::vector<uint8_t> bytesOf(const std::vector<Arrival>& arrivals) {
    std::vector<uint8_t> bytes;
    for (const Arrival& a : arrivals) bytes.push_back(a.byte);
    return bytes;
  }

  std::vector<uint16_t> bufferedWords() {
    std::vector<uint16_t> words;
    auto word = [&](uint16_t offset) {
      return uint16_t(machine.biosDataByte(offset) | machine.biosDataByte(uint16_t(offset + 1)) << 8);
    };
    for (uint16_t at = word(hw::BDA_KEYBOARD_HEAD); at != word(hw::BDA_KEYBOARD_TAIL);) {
      words.push_back(word(at));
      at = uint16_t(at + 2 == hw::BDA_KEYBOARD_BUFFER_END ? hw::BDA_KEYBOARD_BUFFER : at + 2);
    }
    return words;
  }

  void tap(Key key) {
    machine.pressKey(key);
    machine.releaseKey(key);
  }

  uint8_t dosRead() {
    pc::Registers regs;
    regs.ax = 0x0700;
    machine.interrupt(hw::INT_DOS, regs);
    return regs.al();
  }

  pc::Machine machine;
};

TEST(Keys, NamesAndScanCodes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> make, brk;
  };
  const Case cases[] = {
      {"Esc", {0x01}, {0x81}},          {"Enter", {0x1C}, {0x9C}},
      {"KpEnter", {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"Up", {0xE0, 0x48}, {0xE0, 0xC8}}, {"KpUp", {0x48}, {0xC8}},
      {"Down", {0xE0, 0x50}, {0xE0, 0xD0}}, {"KpDown", {0x50}, {0xD0}},
      {"Delete", {0xE0, 0x53}, {0xE0, 0xD3}}, {"KpPgDn", {0x51}, {0xD1}},
      {"KpInsert", {0x52}, {0xD2}},     {"KpDelete", {0x53}, {0xD3}},
      {"Kp5", {0x4C}, {0xCC}},          {"KpMinus", {0x4A}, {0xCA}},
      {"KpPlus", {0x4E}, {0xCE}},       {"KpMultiply", {0x37}, {0xB7}},
      {"KpDivide", {0xE0, 0x35}, {0xE0, 0xB5}},
      {"LShift", {0x2A}, {0xAA}},       {"F11", {0x57}, {0xD7}},
      {"A", {0x1E}, {0x9E}},            {"0", {0x0B}, {0x8B}},
  };
  for (const Case& c : cases) {
    std::optional<Key> key = pc::keyByName(c.name);
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(pc::keyName(*key), c.name);
    pc::ScanCodes make = pc::makeCodes(*key), brk = pc::breakCodes(*key);
    EXPECT_EQ(std::vector<uint8_t>(make.bytes, make.bytes + make.length), c.make) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(brk.bytes, brk.bytes + brk.length), c.brk) << c.name;
  }
  EXPECT_FALSE(pc::keyByName("Digit0"));
  EXPECT_FALSE(pc::keyByName("esc"));
  for (unsigned i = 0; i < pc::KEY_COUNT; ++i) EXPECT_EQ(pc::keyByName(pc::keyName(Key(i))), Key(i));
}

// With a Shift held the cursor block's keys and the keypad's / come wrapped
// in that Shift's fake release and press (HelpPC's make and break codes);
// their repeats are their own codes alone.
TEST_F(Keyboard, TheCursorBlockComesWrappedInFakeShiftsWhileAShiftIsHeld) {
  struct Case {
    std::vector<Key> shifts;
    Key key;
    std::vector<uint8_t> make, repeat, brk;
  };
  const Case cases[] = {
      {{}, Key::Up, {0xE0, 0x48}, {0xE0, 0x48}, {0xE0, 0xC8}},
      {{Key::LShift}, Key::Up, {0xE0, 0xAA, 0xE0, 0x48}, {0xE0, 0x48}, {0xE0, 0xC8, 0xE0, 0x2A}},
      {{Key::RShift}, Key::Down, {0xE0, 0xB6, 0xE0, 0x50}, {0xE0, 0x50}, {0xE0, 0xD0, 0xE0, 0x36}},
      {{Key::LShift, Key::RShift},
       Key::Home,
       {0xE0, 0xAA, 0xE0, 0xB6, 0xE0, 0x47},
       {0xE0, 0x47},
       {0xE0, 0xC7, 0xE0, 0x2A, 0xE0, 0x36}},
      {{Key::LShift}, Key::KpDivide, {0xE0, 0xAA, 0xE0, 0x35}, {0xE0, 0x35}, {0xE0, 0xB5, 0xE0, 0x2A}},
      {{Key::LShift}, Key::KpUp, {0x48}, {0x48}, {0xC8}},
      {{Key::LShift}, Key::KpEnter, {0xE0, 0x1C}, {0xE0, 0x1C}, {0xE0, 0x9C}},
  };
  for (const Case& c : cases) {
    pc::Machine m;
    m.boot("QUORVIEW");
    m.disableInterrupts();
    std::vector<uint8_t> got;
    auto readFor = [&m, &got](uint64_t dots) {
      for (uint64_t until = m.clock() + dots; m.clock() < until;)
        if (m.in(hw::KEYBOARD_STATUS) & hw::KEYBOARD_STATUS_OUTPUT_FULL) got.push_back(m.in(hw::KEYBOARD_DATA));
    };
    for (Key shift : c.shifts) m.pressKey(shift);
    readFor(5 * SPACING);
    ASSERT_EQ(got.size(), c.shifts.size()) << pc::keyName(c.key);
    got.clear();
    m.pressKey(c.key);
    readFor(uint64_t(0.55 * hw::DOT_CLOCK_HZ));  // the make, then the first repeat half a second on
    m.releaseKey(c.key);
    readFor(10 * SPACING);
    std::vector<uint8_t> expected = c.make;
    expected.insert(expected.end(), c.repeat.begin(), c.repeat.end());
    expected.insert(expected.end(), c.brk.begin(), c.brk.end());
    EXPECT_EQ(got, expected) << pc::keyName(c.key) << " with " << c.shifts.size() << " Shift(s)";
  }
}

TEST_F(Keyboard, BytesReachPortSixtyInOrderAMillisecondAfterEachTake) {
  machine.disableInterrupts();
  machine.pressKey(Key::Down);
  machine.releaseKey(Key::Down);
  machine.pressKey(Key::Esc);
  std::vector<Arrival> got = takeBytes(10 * SPACING);
  ASSERT_EQ(bytesOf(got), (std::vector<uint8_t>{0xE0, 0x50, 0xE0, 0xD0, 0x01}));
  for (size_t i = 1; i < got.size(); ++i) {
    // Each byte lands 1 ms after the read before; the next status poll sees it.
    uint64_t landed = got[i - 1].clock + SPACING;
    EXPECT_GE(got[i].clock, landed + hw::DOTS_PER_PORT_ACCESS) << i;
    EXPECT_LT(got[i].clock, landed + 3 * hw::DOTS_PER_PORT_ACCESS) << i;
  }
}

TEST_F(Keyboard, PortSixtyKeepsItsLastByteUntilTheNextIsTakenInto) {
  machine.disableInterrupts();
  machine.pressKey(Key::Up);
  EXPECT_EQ(machine.in(hw::KEYBOARD_DATA), 0xE0);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(machine.in(hw::KEYBOARD_DATA), 0xE0);
  pollTo(machine, dotInFrame(machine) + SPACING);
  EXPECT_EQ(machine.in(hw::KEYBOARD_DATA), 0x48);
  machine.runToFrameEnd();
  machine.runToFrameEnd();
  EXPECT_EQ(machine.in(hw::KEYBOARD_DATA), 0x48);
  EXPECT_EQ(machine.keyboardDataPort(), 0x48);
}

TEST_F(Keyboard, AnUnreadByteWaitsAndHoldsBackTheRest) {
  machine.disableInterrupts();
  machine.pressKey(Key::A);
  machine.pressKey(Key::B);
  machine.runToFrameEnd();
  EXPECT_EQ(machine.keyboardDataPort(), 0x1E);
  machine.runToFrameEnd();
  EXPECT_EQ(machine.keyboardDataPort(), 0x1E);  // B waits for the A to be read
  EXPECT_EQ(bytesOf(takeBytes(machine.clock() + 3 * SPACING)), (std::vector<uint8_t>{0x1E, 0x30}));
}

TEST_F(Keyboard, WhileInterruptsAreOffNothingReachesTheBiosBuffer) {
  machine.disableInterrupts();
  tap(Key::Esc);
  for (int i = 0; i < 5; ++i) machine.runToFrameEnd();
  EXPECT_TRUE(bufferedWords().empty());
  EXPECT_EQ(machine.keyboardDataPort(), 0x01);
  // The handler runs when they come back on, for the byte still unread; the
  // break code follows and stores nothing.
  machine.enableInterrupts();
  machine.runToFrameEnd();
  EXPECT_EQ(bufferedWords(), (std::vector<uint16_t>{0x011B}));
}

TEST_F(Keyboard, ABytesTheProgramTookNeverReachesTheBios) {
  machine.disableInterrupts();
  machine.pressKey(Key::Esc);
  EXPECT_EQ(machine.in(hw::KEYBOARD_DATA), 0x01);
  machine.enableInterrupts();
  machine.runToFrameEnd();
  EXPECT_TRUE(bufferedWords().empty());
}

TEST_F(Keyboard, TheBiosStoresAsciiAndScanCodeWords) {
  struct Case {
    std::vector<Key> keys;  // tapped in turn; a leading LShift is held over them
    uint16_t word;
  };
  const Case cases[] = {
      {{Key::Esc}, 0x011B},     {{Key::Enter}, 0x1C0D},   {{Key::KpEnter}, 0xE00D},
      {{Key::Space}, 0x3920},   {{Key::Tab}, 0x0F09},     {{Key::Backspace}, 0x0E08},
      {{Key::H}, 0x2368},       {{Key::LShift, Key::H}, 0x2348},
      {{Key::Digit7}, 0x0837},  {{Key::F1}, 0x3B00},      {{Key::F10}, 0x4400},
      {{Key::F11}, 0x8500},     {{Key::F12}, 0x8600},
      {{Key::KpUp}, 0x4800},    {{Key::KpDown}, 0x5000},  {{Key::KpHome}, 0x4700},
      {{Key::KpPgDn}, 0x5100},  {{Key::Up}, 0x48E0},      {{Key::Down}, 0x50E0},
      {{Key::PgUp}, 0x49E0},    {{Key::Delete}, 0x53E0},
  };
  for (const Case& c : cases) {
    pc::Machine m;
    m.boot("");
    bool shifted = c.keys.front() == Key::LShift;
    if (shifted) m.pressKey(Key::LShift);
    m.pressKey(c.keys.back());
    m.releaseKey(c.keys.back());
    if (shifted) m.releaseKey(Key::LShift);
    m.runToFrameEnd();
    uint16_t head = uint16_t(m.biosDataByte(hw::BDA_KEYBOARD_HEAD) | m.biosDataByte(hw::BDA_KEYBOARD_HEAD + 1) << 8);
    uint16_t tail = uint16_t(m.biosDataByte(hw::BDA_KEYBOARD_TAIL) | m.biosDataByte(hw::BDA_KEYBOARD_TAIL + 1) << 8);
    ASSERT_EQ(tail - head, 2) << pc::keyName(c.keys.back());
    uint16_t word = uint16_t(m.biosDataByte(head) | m.biosDataByte(uint16_t(head + 1)) << 8);
    EXPECT_EQ(word, c.word) << pc::keyName(c.keys.back()) << (shifted ? " with Shift" : "");
    EXPECT_EQ(m.biosDataByte(hw::BDA_KEYBOARD_FLAGS), 0);
  }
}

TEST_F(Keyboard, ShiftIsTrackedInTheFlagsByte) {
  machine.pressKey(Key::LShift);
  machine.runToFrameEnd();
  EXPECT_EQ(machine.biosDataByte(hw::BDA_KEYBOARD_FLAGS), hw::KEYFLAG_LEFT_SHIFT);
  machine.pressKey(Key::RShift);
  machine.releaseKey(Key::LShift);
  machine.runToFrameEnd();
  EXPECT_EQ(machine.biosDataByte(hw::BDA_KEYBOARD_FLAGS), hw::KEYFLAG_RIGHT_SHIFT);
  machine.releaseKey(Key::RShift);
  machine.runToFrameEnd();
  EXPECT_EQ(machine.biosDataByte(hw::BDA_KEYBOARD_FLAGS), 0);
  EXPECT_TRUE(bufferedWords().empty());
}

TEST_F(Keyboard, AFullBiosBufferDropsTheNewKey) {
  const Key letters[] = {Key::A, Key::B, Key::C, Key::D, Key::E, Key::F, Key::G, Key::H,
                         Key::I, Key::J, Key::K, Key::L, Key::M, Key::N, Key::O, Key::P};
  for (Key k : letters) {
    tap(k);
    machine.runToFrameEnd();
  }
  std::vector<uint16_t> words = bufferedWords();
  ASSERT_EQ(words.size(), 15u);
  EXPECT_EQ(words.front(), 0x1E61);  // a
  EXPECT_EQ(words.back(), 0x186F);   // o; p was lost
}

TEST_F(Keyboard, TheKeyboardFifoHoldsSixteenBytesThenAnOverrunCode) {
  machine.disableInterrupts();
  const Key letters[] = {Key::A, Key::B, Key::C, Key::D, Key::E, Key::F, Key::G, Key::H, Key::I,
                         Key::J, Key::K, Key::L, Key::M, Key::N, Key::O, Key::P, Key::Q, Key::R};
  for (Key k : letters) machine.pressKey(k);  // no time passes: all wait in the FIFO
  std::vector<uint8_t> bytes = bytesOf(takeBytes(30 * SPACING));
  ASSERT_EQ(bytes.size(), 17u);
  EXPECT_EQ(bytes[0], 0x1E);
  EXPECT_EQ(bytes[15], 0x19);  // P, the sixteenth
  EXPECT_EQ(bytes[16], hw::KEYBOARD_OVERRUN);
}

TEST_F(Keyboard, ASequenceThatDoesNotFitIsDroppedWhole) {
  machine.disableInterrupts();
  const Key letters[] = {Key::A, Key::B, Key::C, Key::D, Key::E, Key::F, Key::G, Key::H,
                         Key::I, Key::J, Key::K, Key::L, Key::M, Key::N, Key::O};
  for (Key k : letters) machine.pressKey(k);
  machine.pressKey(Key::Up);  // two bytes, one place left
  std::vector<uint8_t> bytes = bytesOf(takeBytes(30 * SPACING));
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes[14], 0x18);  // O
  EXPECT_EQ(bytes[15], hw::KEYBOARD_OVERRUN);
}

TEST_F(Keyboard, AHeldKeyRepeatsAfterHalfASecondAtTenPointNineASecond) {
  machine.disableInterrupts();
  machine.pressKey(Key::Down);
  uint64_t pressed = machine.clock();
  std::vector<Arrival> got = takeBytes(pressed + uint64_t(hw::DOT_CLOCK_HZ));  // one second
  machine.releaseKey(Key::Down);
  std::vector<Arrival> after = takeBytes(machine.clock() + uint64_t(hw::DOT_CLOCK_HZ));

  // E0 50 at once, then E0 50 again at 500 ms and every 1/10.9 s.
  std::vector<uint64_t> repeats;
  for (size_t i = 2; i < got.size(); i += 2) {
    EXPECT_EQ(got[i].byte, 0xE0);
    EXPECT_EQ(got[i + 1].byte, 0x50);
    repeats.push_back(got[i].clock - pressed);
  }
  ASSERT_EQ(repeats.size(), 6u);  // 500 ms + 5 x 91.7 ms fit in the second
  for (size_t n = 0; n < repeats.size(); ++n) {
    double expected = 0.5 + double(n) / 10.9;
    EXPECT_NEAR(double(repeats[n]) / hw::DOT_CLOCK_HZ, expected, 3e-6) << n;
  }
  EXPECT_EQ(bytesOf(after), (std::vector<uint8_t>{0xE0, 0xD0}));
}

// While port 60h holds a byte nobody has read the keyboard cannot transmit:
// a held key's repeats made then are not stored, so holding a key never
// piles its repeats up, while makes and breaks are stored as ever. Nobody
// reads the port outside the reading spans; inside them every byte is read
// as it lands, as the document view does.
TEST(HeldKeys, RepeatsMadeWhileAByteWaitsUnreadAreNotStored) {
  struct Event {
    double ms;
    Key key;
    bool press;
  };
  struct Span {
    double fromMs, toMs;
  };
  struct Case {
    const char* what;
    std::vector<Event> events;
    std::vector<Span> reading;
    std::vector<uint8_t> bytes;
  };
  // Down's repeats fall at 500 ms and every 91.7 ms after: 591.7, 683.5,
  // 775.2, 867.0, 958.7.
  const Case cases[] = {
      {"read as it lands: every repeat comes through",
       {{0, Key::Down, true}, {1000, Key::Down, false}},
       {{0, 1010}},
       {0xE0, 0x50, 0xE0, 0x50, 0xE0, 0x50, 0xE0, 0x50, 0xE0, 0x50, 0xE0, 0x50, 0xE0, 0x50, 0xE0, 0xD0}},
      {"held three seconds unread: the make and the break alone, no overrun",
       {{0, Key::Down, true}, {3000, Key::Down, false}},
       {{3000, 3010}},
       {0xE0, 0x50, 0xE0, 0xD0}},
      {"read at the press, then not until after three repeats: the first was made while the port was empty",
       {{0, Key::Down, true}, {710, Key::Down, false}},
       {{0, 5}, {700, 720}},
       {0xE0, 0x50, 0xE0, 0x50, 0xE0, 0xD0}},
      {"pressed while another key's byte waits: its make once, its repeats none",
       {{0, Key::A, true}, {2, Key::A, false}, {10, Key::Down, true}, {800, Key::Down, false}},
       {{790, 810}},
       {0x1E, 0x9E, 0xE0, 0x50, 0xE0, 0xD0}},
      {"released and pressed again while a byte waits: both makes and the break",
       {{0, Key::Down, true}, {100, Key::Down, false}, {200, Key::Down, true}},
       {{900, 910}},
       {0xE0, 0x50, 0xE0, 0xD0, 0xE0, 0x50}},
      {"two keys held: the other key's break is stored, the last key's repeats are not",
       {{0, Key::A, true}, {100, Key::Down, true}, {200, Key::A, false}},
       {{900, 910}},
       {0x1E, 0xE0, 0x50, 0x9E}},
  };
  auto dots = [](double ms) { return uint64_t(ms * hw::DOT_CLOCK_HZ / 1000); };
  for (const Case& c : cases) {
    pc::Machine machine;
    machine.boot("QUORVIEW");
    machine.disableInterrupts();
    std::vector<uint8_t> bytes;
    auto passTo = [&](uint64_t until, bool reading) {
      while (machine.clock() < until) {
        if (!reading) {
          status(machine);
        } else if (machine.in(hw::KEYBOARD_STATUS) & hw::KEYBOARD_STATUS_OUTPUT_FULL) {
          bytes.push_back(machine.in(hw::KEYBOARD_DATA));
        }
      }
    };
    auto readingAt = [&](uint64_t time) {
      for (const Span& span : c.reading)
        if (time >= dots(span.fromMs) && time < dots(span.toMs)) return true;
      return false;
    };
    // The clock runs in steps of a millisecond's tenth, reading or not as the spans say.
    size_t next = 0;
    const uint64_t end = dots(c.reading.back().toMs);
    for (uint64_t step = 0; machine.clock() < end; ++step) {
      while (next < c.events.size() && machine.clock() >= dots(c.events[next].ms)) {
        const Event& e = c.events[next++];
        e.press ? machine.pressKey(e.key) : machine.releaseKey(e.key);
      }
      passTo(dots(0.1 * double(step + 1)), readingAt(machine.clock()));
    }
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
}

TEST_F(Keyboard, OnlyTheLastKeyPressedRepeats) {
  machine.disableInterrupts();
  machine.pressKey(Key::A);
  machine.pressKey(Key::B);
  std::vector<uint8_t> bytes = bytesOf(takeBytes(uint64_t(0.6 * hw::DOT_CLOCK_HZ)));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x1E, 0x30, 0x30, 0x30}));  // repeats at 500 and 592 ms
  machine.releaseKey(Key::B);  // A is still down, but does not take the repeat over
  bytes = bytesOf(takeBytes(machine.clock() + uint64_t(hw::DOT_CLOCK_HZ)));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xB0}));
}

TEST_F(Keyboard, TheDosReadWaitsFrameByFrameAndSplitsExtendedKeys) {
  struct PressAt : pc::FrameListener {
    void frameFinished(const pc::FrameRecord& record) override {
      waiting.push_back(machine->waitingInKeyRead());
      if (record.number == 2) {
        machine->pressKey(Key::Up);
        machine->releaseKey(Key::Up);
        machine->pressKey(Key::KpUp);
        machine->pressKey(Key::KpEnter);
        machine->pressKey(Key::Esc);
      }
    }
    pc::Machine* machine = nullptr;
    std::vector<bool> waiting;
  } listener;
  listener.machine = &machine;
  machine.setFrameListener(&listener);
  machine.disableInterrupts();  // the read turns them on while it waits, and back off

  EXPECT_EQ(dosRead(), 0x00);
  EXPECT_EQ(machine.frameNumber(), 3u);
  EXPECT_FALSE(machine.waitingInKeyRead());
  EXPECT_FALSE(machine.interruptsEnabled());
  EXPECT_EQ(dosRead(), 0x48);
  machine.enableInterrupts();
  EXPECT_EQ(dosRead(), 0x00);  // keypad Up reads the same as the cursor-block one
  EXPECT_EQ(dosRead(), 0x48);
  EXPECT_EQ(dosRead(), 0x0D);  // keypad Enter
  EXPECT_EQ(dosRead(), 0x1B);
  EXPECT_EQ(listener.waiting, (std::vector<bool>{true, true, true}));
  machine.setFrameListener(nullptr);
}

TEST_F(Keyboard, AStopDuringTheDosReadLeavesTheMachineAsItWas) {
  struct Stop : pc::FrameListener {
    void frameFinished(const pc::FrameRecord&) override { throw pc::HostStop{}; }
  } stop;
  machine.setFrameListener(&stop);
  machine.disableInterrupts();
  EXPECT_THROW(dosRead(), pc::HostStop);
  EXPECT_FALSE(machine.waitingInKeyRead());
  EXPECT_FALSE(machine.interruptsEnabled());
  machine.setFrameListener(nullptr);
}

TEST_F(Keyboard, DirectConsoleInputDoesNotWait) {
  pc::Registers regs;
  regs.ax = 0x0600;
  regs.dx = 0x00FF;
  machine.interrupt(hw::INT_DOS, regs);
  EXPECT_EQ(regs.al(), 0);
  EXPECT_EQ(machine.clock(), 0u);
  tap(Key::Enter);
  machine.runToFrameEnd();
  regs.ax = 0x0600;
  machine.interrupt(hw::INT_DOS, regs);
  EXPECT_EQ(regs.al(), 0x0D);
}

}  // namespace
