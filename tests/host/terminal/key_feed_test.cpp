// Keys from the terminal on the stand-in keyboard: kitty events as they come,
// legacy keys held while the terminal repeats them, and never long enough for
// the stand-in keyboard to repeat a key typed once.
#include "host/terminal/key_feed.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "machine/hardware.h"
#include "machine/machine.h"

namespace terminal {
namespace {

using pc::Key;

const Time ORIGIN{std::chrono::hours(1000)};

// Frame `frame` of the stand-in PC by the wall clock, from ORIGIN.
Time at(double frame) {
  return ORIGIN + std::chrono::duration_cast<pacing::Clock::duration>(
                      std::chrono::duration<double>(frame / hw::FRAMES_PER_SECOND));
}

// The frame a time falls in, to the nearest tenth.
std::string frameOf(Time when) {
  double frame = std::chrono::duration<double>(when - ORIGIN).count() * hw::FRAMES_PER_SECOND;
  double tenths = std::round(frame * 10) / 10;
  std::string text = std::to_string(tenths);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

class KeyLog final : public Keyboard {
 public:
  void press(Key key, Time when) override { note(frameOf(when) + " press " + std::string(keyName(key))); }
  void release(Key key, Time when) override { note(frameOf(when) + " release " + std::string(keyName(key))); }
  void note(const std::string& line) { log.push_back(line); }
  std::vector<std::string> log;
};

InputEvent key(Key which, KeyAction action = KeyAction::Typed, bool shifted = false) {
  InputEvent event;
  event.key = which;
  event.action = action;
  event.shifted = shifted;
  return event;
}

using Log = std::vector<std::string>;

// Runs the feed over frames 0..last with the given events at their frames,
// told of the time at every frame: the log says at which frame each key went
// up or down.
Log run(const std::vector<std::pair<uint64_t, InputEvent>>& events, uint64_t last) {
  KeyLog keys;
  KeyFeed feed(keys);
  size_t next = 0;
  for (uint64_t frame = 0; frame <= last; ++frame) {
    for (; next < events.size() && events[next].first == frame; ++next) feed.take(events[next].second, at(double(frame)));
    feed.tick(at(double(frame)));
  }
  return keys.log;
}

TEST(KeyFeed, HoldsACursorKeyTypedOnceUntilJustBeforeTheKeyboardWouldRepeatIt) {
  EXPECT_EQ(run({{5, key(Key::Down)}}, 100),
            (Log{"5 press Down", std::to_string(5 + FIRST_REPEAT_FRAMES) + " release Down"}));
  EXPECT_LT(FIRST_REPEAT_FRAMES * hw::DOTS_PER_FRAME, hw::TYPEMATIC_DELAY_DOTS);
}

TEST(KeyFeed, HoldsACursorKeyWhileItsRepeatsComeAndLetsGoWhenTheyStop) {
  std::vector<std::pair<uint64_t, InputEvent>> events{{0, key(Key::Up)}};
  for (uint64_t frame = 35; frame <= 140; frame += 3) events.push_back({frame, key(Key::Up)});
  EXPECT_EQ(run(events, 300), (Log{"0 press Up", std::to_string(FIRST_REPEAT_FRAMES) + " release Up", "35 press Up",
                                   std::to_string(140 + REPEAT_GAP_FRAMES) + " release Up"}))
      << "a terminal slower to repeat than the PC: the first repeat is a second press";

  events = {{0, key(Key::KpDown)}};
  for (uint64_t frame = 20; frame <= 100; frame += 2) events.push_back({frame, key(Key::KpDown)});
  EXPECT_EQ(run(events, 300), (Log{"0 press KpDown", std::to_string(100 + REPEAT_GAP_FRAMES) + " release KpDown"}));
}

TEST(KeyFeed, TakesACursorKeyTypedAgainSoonerThanATerminalRepeatsAsASecondPress) {
  EXPECT_EQ(run({{0, key(Key::Down)}, {8, key(Key::Down)}}, 100),
            (Log{"0 press Down", "8 release Down", "8 press Down", std::to_string(8 + FIRST_REPEAT_FRAMES) + " release Down"}));
}

TEST(KeyFeed, TypesOtherKeysAsATap) {
  EXPECT_EQ(run({{3, key(Key::Enter)}, {4, key(Key::Enter)}}, 40),
            (Log{"3 press Enter", "4 release Enter", "4 press Enter", std::to_string(4 + TAP_FRAMES) + " release Enter"}))
      << "a repeat of a typed key types it again";
  EXPECT_EQ(run({{0, key(Key::P, KeyAction::Typed, true)}}, 10),
            (Log{"0 press LShift", "0 press P", "2 release P", "2 release LShift"}))
      << "a capital needs Shift on a PC";
}

TEST(KeyFeed, LetsGoOfTheHeldKeyWhenAnotherComes) {
  EXPECT_EQ(run({{0, key(Key::Down)}, {10, key(Key::Esc)}}, 40),
            (Log{"0 press Down", "10 release Down", "10 press Esc", "12 release Esc"}));
}

TEST(KeyFeed, PassesKittyEventsOnAndLeavesTheRepeatsToTheKeyboard) {
  KeyLog keys;
  KeyFeed feed(keys);
  feed.take(key(Key::Down, KeyAction::Press), at(0.5));
  feed.take(key(Key::Down, KeyAction::Repeat), at(30));
  feed.take(key(Key::Down, KeyAction::Press), at(31));
  for (uint64_t frame = 0; frame < 200; ++frame) feed.tick(at(double(frame)));
  feed.take(key(Key::Down, KeyAction::Release), at(200.3));
  feed.take(key(Key::Down, KeyAction::Release), at(201));
  feed.take(key(Key::Up, KeyAction::Release), at(201));
  EXPECT_EQ(keys.log, (Log{"0.5 press Down", "200.3 release Down"}));
}

TEST(KeyFeed, ReleasesEverythingItHolds) {
  KeyLog keys;
  KeyFeed feed(keys);
  feed.take(key(Key::LShift, KeyAction::Press), at(0));
  feed.take(key(Key::PgDn), at(0));
  feed.releaseAll(at(1));
  feed.tick(at(1000));
  EXPECT_EQ(keys.log, (Log{"0 press LShift", "0 press PgDn", "1 release PgDn", "1 release LShift"}));
}

// However late the feed is told of the time, a key goes down when its
// bytes came and an inferred release comes when its wait ran out.
TEST(KeyFeed, KeysKeepTheirTimesWhenTheFeedIsToldLate) {
  KeyLog keys;
  KeyFeed feed(keys);
  feed.take(key(Key::Enter), at(10.3));
  feed.take(key(Key::Up), at(15.6));  // lets go of Enter at 12.3 first
  feed.tick(at(100));
  EXPECT_EQ(keys.log, (Log{"10.3 press Enter", "12.3 release Enter", "15.6 press Up",
                           frameOf(at(15.6 + double(FIRST_REPEAT_FRAMES))) + " release Up"}));
}

class MachineKeys final : public Keyboard {
 public:
  explicit MachineKeys(pc::Machine& machine) : machine_(machine) {}
  void press(Key key, Time) override { machine_.pressKey(key); }
  void release(Key key, Time) override { machine_.releaseKey(key); }

 private:
  pc::Machine& machine_;
};

unsigned bufferedKeys(const pc::Machine& machine) {
  auto word = [&](uint16_t offset) {
    return unsigned(machine.biosDataByte(offset) | machine.biosDataByte(uint16_t(offset + 1)) << 8);
  };
  unsigned head = word(hw::BDA_KEYBOARD_HEAD), tail = word(hw::BDA_KEYBOARD_TAIL);
  unsigned size = hw::BDA_KEYBOARD_BUFFER_END - hw::BDA_KEYBOARD_BUFFER;
  return (tail + size - head) % size / 2;
}

// On the stand-in PC itself: Down typed once reaches the BIOS once, where the
// same key held as long would have repeated.
TEST(KeyFeed, AKeyTypedOnceNeverRepeatsOnThePc) {
  for (bool throughTheFeed : {true, false}) {
    pc::Machine machine;
    machine.boot("");
    MachineKeys keys(machine);
    KeyFeed feed(keys);
    if (throughTheFeed) feed.take(key(Key::Down), at(double(machine.frameNumber())));
    else keys.press(Key::Down, at(0));
    for (unsigned frame = 0; frame < 3 * FIRST_REPEAT_FRAMES; ++frame) {
      machine.runToFrameEnd();
      feed.tick(at(double(machine.frameNumber())));
    }
    if (throughTheFeed) EXPECT_EQ(bufferedKeys(machine), 1u);
    else EXPECT_GT(bufferedKeys(machine), 1u) << "held as long, the key repeats";
  }
}

}  // namespace
}  // namespace terminal
