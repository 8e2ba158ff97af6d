// The document view on a real headless machine. Keys reach port 60h as a
// keyboard sends them; each frame's start address and row scan, as latched,
// give the scan line the screen showed at its top. The view's own record is
// looked at at each frame's end only to find the pass that took a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <map>
#include <vector>

#include "content/loaders.h"
#include "content/screens.h"
#include "display/access.h"
#include "display/binding.h"
#include "display/scroll.h"
#include "machine/hardware.h"
#include "machine/machine.h"
#include "viewer/scroll_controller.h"

namespace {

using pc::Key;

constexpr uint8_t TAKEN_DOWN = 0x50;
constexpr uint8_t TAKEN_UP = 0x48;
constexpr uint8_t TAKEN_DOWN_RELEASE = 0xD0;
constexpr uint8_t TAKEN_UP_RELEASE = 0xC8;

bool keyboardBufferEmpty(const pc::Machine& machine) {
  return machine.biosDataByte(hw::BDA_KEYBOARD_HEAD) == machine.biosDataByte(hw::BDA_KEYBOARD_TAIL) &&
         machine.biosDataByte(hw::BDA_KEYBOARD_HEAD + 1) == machine.biosDataByte(hw::BDA_KEYBOARD_TAIL + 1);
}

struct Sample {
  int shown;  // scan line of the window at the screen's top in this frame
  ScrollState state;  // as the view held it when the frame ended
  DisplayOrigin origin;
  bool interruptsEnabled;
  bool keyboardBufferEmpty;
};

struct KeyEvent {
  uint64_t frame;  // counted from the frame in which the view starts
  Key key;
  bool press;
};

class ViewProbe : public pc::FrameListener {
 public:
  explicit ViewProbe(pc::Machine& machine) : machine_(machine) {}

  void frameFinished(const pc::FrameRecord& record) override {
    samples[record.number] = {record.startAddress / 80 * 16 + record.presetRowScan, scrollState, displayOrigin,
                              machine_.interruptsEnabled(), keyboardBufferEmpty(machine_)};
    uint64_t next = record.number + 1;
    while (nextEvent_ < events.size() && base + events[nextEvent_].frame <= next) {
      const KeyEvent& event = events[nextEvent_++];
      if (event.press)
        machine_.pressKey(event.key);
      else
        machine_.releaseKey(event.key);
    }
    if (next >= base + frameLimit) throw pc::HostStop{};
  }

  void start(uint64_t frame) {
    base = frame;
    nextEvent_ = 0;
  }

  std::vector<KeyEvent> events;
  std::map<uint64_t, Sample> samples;  // by frame number
  uint64_t base = 0;
  uint64_t frameLimit = 5000;

 private:
  pc::Machine& machine_;
  size_t nextEvent_ = 0;
};

class DocumentView : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.boot("");
    machine.setFrameListener(&probe);
    attachMachine(&machine);
    setTextMode();
    mapTextWindow();
  }
  void TearDown() override {
    machine.setFrameListener(nullptr);
    attachMachine(nullptr);
  }

  // A document of `rows` rows, each row filled with a letter of its own.
  void fillDocument(int rows) {
    for (int row = 0; row < rows; row++)
      for (int column = 0; column < 80; column++) {
        uint16_t at = uint16_t(ROW_BYTES * row + 2 * column);
        pokeByte(TEXT_WINDOW_SEGMENT, at, uint8_t('A' + row % 26));
        pokeByte(TEXT_WINDOW_SEGMENT, uint16_t(at + 1), 0x1E);
      }
  }

  void press(uint64_t frame, Key key) { probe.events.push_back({frame, key, true}); }
  void release(uint64_t frame, Key key) { probe.events.push_back({frame, key, false}); }
  void tapEsc(uint64_t frame) {
    press(frame, Key::Esc);
    release(frame + 10, Key::Esc);
  }

  // Runs the view to its end; the frames are then those from `viewStart`
  // up to the one in which the view returned, `viewEnd`.
  void view(int16_t rowCount) {
    viewStart = machine.frameNumber();
    probe.start(viewStart);
    try {
      scrollDocument(rowCount);
    } catch (const pc::HostStop&) {
      FAIL() << "the view did not end within " << probe.frameLimit << " frames";
    }
    viewEnd = machine.frameNumber();
  }

  const Sample& at(uint64_t frame) {
    auto found = probe.samples.find(frame);
    EXPECT_NE(found, probe.samples.end()) << "no record of frame " << frame;
    static const Sample none{};
    return found == probe.samples.end() ? none : found->second;
  }

  // The frame whose pass first took `code` from the port, from `from` on.
  uint64_t frameTaking(uint8_t code, uint64_t from) {
    for (uint64_t f = from; f < viewEnd; f++)
      if (at(f).state.lastScanCode == code) return f;
    ADD_FAILURE() << "no pass took " << std::hex << int(code);
    return viewEnd;
  }

  // While the view moves, the pass of each frame steps, and the frame two
  // later is the first scanned out with it. Pass 0 is the one before.
  int shownAfterPass(uint64_t firstPassFrame, int pass) { return at(firstPassFrame + pass + 1).shown; }

  // What holds for any view: interrupts off throughout; the screen shows,
  // two frames on, the scan line the view holds (unless the test has put the
  // display elsewhere); the display origin agrees; the speed stays within its
  // bounds.
  void expectSoundView(bool displayFollows = true) {
    for (uint64_t f = viewStart; f < viewEnd; f++) {
      const Sample& s = at(f);
      ASSERT_FALSE(s.interruptsEnabled) << "frame " << f;
      ASSERT_LE(std::abs(s.state.velocity), MAX_VELOCITY) << "frame " << f;
      ASSERT_EQ(16 * s.origin.topRow + s.origin.presetRowScan, s.state.position) << "frame " << f;
      if (displayFollows && f + 2 < viewEnd) {
        ASSERT_EQ(at(f + 2).shown, s.state.position) << "frame " << f;
      }
    }
    EXPECT_TRUE(machine.interruptsEnabled());
  }

  pc::Machine machine;
  ViewProbe probe{machine};
  uint64_t viewStart = 0, viewEnd = 0;
};

// ---- motion -----------------------------------------------------------------

struct Arrows {
  const char* name;
  Key down, up;
};

class Motion : public DocumentView, public ::testing::WithParamInterface<Arrows> {};

// Pushing from rest, coasting after the release, both ways, in a document long
// enough never to reach an end.
TEST_P(Motion, SpeedsUpWhileHeldAndCoastsToRestAfterRelease) {
  const Arrows keys = GetParam();
  fillDocument(90);
  press(10, keys.down);
  release(82, keys.down);
  press(210, keys.up);
  release(282, keys.up);
  tapEsc(400);
  view(90);
  expectSoundView();

  uint64_t push = frameTaking(TAKEN_DOWN, viewStart);
  EXPECT_EQ(push, viewStart + 10) << "a resting view takes a key in the frame it arrives";
  for (int pass = 1; pass <= 4; pass++) EXPECT_EQ(shownAfterPass(push, pass), 0) << "pass " << pass;
  for (int pass = 5; pass <= 9; pass++)
    EXPECT_EQ(shownAfterPass(push, pass) - shownAfterPass(push, pass - 1), 1) << "pass " << pass;
  EXPECT_EQ(shownAfterPass(push, 10) - shownAfterPass(push, 9), 2);
  EXPECT_EQ(shownAfterPass(push, 69) - shownAfterPass(push, 68), 13);
  EXPECT_EQ(shownAfterPass(push, 70) - shownAfterPass(push, 69), 14);
  EXPECT_EQ(shownAfterPass(push, 70), 469);
  EXPECT_EQ(shownAfterPass(push, 72) - shownAfterPass(push, 71), 14);

  uint64_t coast = frameTaking(TAKEN_DOWN_RELEASE, push);
  int released = shownAfterPass(coast, 0);
  EXPECT_EQ(shownAfterPass(coast, 3) - shownAfterPass(coast, 2), 14);
  EXPECT_EQ(shownAfterPass(coast, 4) - shownAfterPass(coast, 3), 13);
  EXPECT_EQ(shownAfterPass(coast, 55) - shownAfterPass(coast, 54), 1);
  EXPECT_EQ(shownAfterPass(coast, 56) - released, 406);
  EXPECT_EQ(at(coast + 55).state.velocity, 0);

  uint64_t back = frameTaking(TAKEN_UP, coast);
  for (uint64_t f = coast + 57; f < back + 2; f++) EXPECT_EQ(at(f).shown, released + 406) << "frame " << f;
  EXPECT_EQ(shownAfterPass(back, 4), released + 406);
  EXPECT_EQ(shownAfterPass(back, 70), released + 406 - 469);

  uint64_t coastBack = frameTaking(TAKEN_UP_RELEASE, back);
  int releasedBack = shownAfterPass(coastBack, 0);
  EXPECT_EQ(shownAfterPass(coastBack, 2) - shownAfterPass(coastBack, 1), -14);
  EXPECT_EQ(shownAfterPass(coastBack, 3) - shownAfterPass(coastBack, 2), -13);
  EXPECT_EQ(shownAfterPass(coastBack, 41) - shownAfterPass(coastBack, 40), -1);
  EXPECT_EQ(shownAfterPass(coastBack, 42) - releasedBack, -301);
  EXPECT_EQ(at(coastBack + 41).state.velocity, 0);
  for (uint64_t f = coastBack + 43; f < viewEnd; f++)
    EXPECT_EQ(at(f).shown, releasedBack - 301) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(KeypadAndCursorBlock, Motion,
                         ::testing::Values(Arrows{"keypad", Key::KpDown, Key::KpUp},
                                           Arrows{"cursor_block", Key::Down, Key::Up}),
                         [](const auto& info) { return std::string(info.param.name); });

// Up read while Down pushes hands the push over and brakes twice over: the
// coasting rule and the pushing rule both take speed off.
TEST_F(DocumentView, UpWhileDownIsHeldTakesOverAndBrakesTwiceOver) {
  fillDocument(200);
  press(5, Key::KpDown);
  press(85, Key::KpUp);
  release(95, Key::KpDown);
  release(140, Key::KpUp);
  tapEsc(400);
  view(200);
  expectSoundView();

  uint64_t handOver = frameTaking(TAKEN_UP, viewStart);
  EXPECT_EQ(at(handOver - 1).state.velocity, 14);
  EXPECT_EQ(at(handOver).state.upHeld, 1);
  EXPECT_EQ(at(handOver).state.downHeld, 0);
  EXPECT_EQ(at(handOver + 19).state.velocity, 14 - 5 - 4);

  uint64_t downReleased = frameTaking(TAKEN_DOWN_RELEASE, handOver);
  uint64_t upReleased = frameTaking(TAKEN_UP_RELEASE, downReleased);
  for (uint64_t f = downReleased; f < upReleased; f++) {
    EXPECT_EQ(at(f).state.upHeld, 1) << "frame " << f;
    EXPECT_EQ(at(f).state.downHeld, 0) << "frame " << f;
  }
  EXPECT_EQ(at(upReleased).state.upHeld, 0);
  EXPECT_LT(at(upReleased).state.velocity, 0);
  EXPECT_EQ(at(viewStart + 390).state.velocity, 0);
}

TEST_F(DocumentView, OtherKeysWhileDownIsHeldLeaveThePushAlone) {
  fillDocument(90);
  press(5, Key::KpDown);
  press(20, Key::LShift);
  release(30, Key::LShift);
  press(40, Key::A);
  release(45, Key::A);
  release(100, Key::KpDown);
  tapEsc(300);
  view(90);
  expectSoundView();

  uint64_t push = frameTaking(TAKEN_DOWN, viewStart);
  uint64_t coast = frameTaking(TAKEN_DOWN_RELEASE, push);
  for (uint64_t f = push; f < coast; f++) EXPECT_EQ(at(f).state.downHeld, 1) << "frame " << f;
  EXPECT_EQ(shownAfterPass(push, 70), 469);
}

struct Repush {
  const char* name;
  Key key;
  uint8_t taken, releaseTaken;
  int16_t direction;
};

class Repushing : public DocumentView, public ::testing::WithParamInterface<Repush> {};

// Pressing a key again while the view still coasts from the last push starts
// the count toward the next unit of speed from nothing.
TEST_P(Repushing, StartsTheCountAgain) {
  const Repush c = GetParam();
  fillDocument(200);
  if (c.direction < 0) {
    press(5, Key::KpDown);
    release(120, Key::KpDown);
  }
  press(300, c.key);
  release(390, c.key);
  press(400, c.key);
  release(480, c.key);
  tapEsc(700);
  view(200);
  expectSoundView();

  uint64_t coast = frameTaking(c.releaseTaken, viewStart + 300);
  ASSERT_EQ(at(coast).state.accelTicks, 5);
  uint64_t again = frameTaking(c.taken, coast);
  const int16_t speed = at(again - 1).state.velocity;
  ASSERT_GT(speed * c.direction, 0);
  ASSERT_LT(speed * c.direction, MAX_VELOCITY);
  for (uint64_t pass = 1; pass <= 4; pass++) EXPECT_EQ(at(again + pass - 1).state.velocity, speed) << "pass " << pass;
  EXPECT_EQ(at(again + 4).state.velocity, speed + c.direction);
}

INSTANTIATE_TEST_SUITE_P(BothWays, Repushing,
                         ::testing::Values(Repush{"down", Key::KpDown, TAKEN_DOWN, TAKEN_DOWN_RELEASE, 1},
                                           Repush{"up", Key::KpUp, TAKEN_UP, TAKEN_UP_RELEASE, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the ends ---------------------------------------------------------------

struct Refusal {
  const char* what;
  int rowCount;
  int16_t position, velocity;
  int16_t velocityAfter;
};

// A step beyond an end is refused whole: nothing moves, nothing waits, the
// speed turns round and loses one, both counters start again.
TEST_F(DocumentView, StepBeyondAnEndIsRefusedWhole) {
  const Refusal cases[] = {
      {"end at full speed", 90, 1040 - 5, 14, -13},
      {"start at full speed", 90, 5, -14, 13},
      {"end at speed 1", 90, 1040, 1, 0},
      {"start at speed -1", 90, 0, -1, 0},
      {"25 rows, speed 1", 25, 0, 1, 0},
      {"25 rows, speed -1", 25, 0, -1, 0},
      {"24 rows, at rest", 24, 0, 0, 1},
      {"24 rows, speed 1", 24, 0, 1, 0},
      {"24 rows, speed -1", 24, 0, -1, 1},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    portOutWord(hw::VGA_CRTC_INDEX, 0x0300 | hw::CRTC_PRESET_ROW_SCAN);
    scrollState = {};
    scrollState.position = c.position;
    scrollState.velocity = c.velocity;
    scrollState.accelTicks = 3;
    scrollState.decelTicks = 2;
    uint64_t clock = machine.clock();

    scrollStep(c.velocity, int16_t(c.rowCount));

    EXPECT_EQ(scrollState.position, c.position);
    EXPECT_EQ(scrollState.velocity, c.velocityAfter);
    EXPECT_EQ(scrollState.accelTicks, 0);
    EXPECT_EQ(scrollState.decelTicks, 0);
    EXPECT_EQ(machine.clock(), clock);
    EXPECT_EQ(machine.crtcRegister(hw::CRTC_PRESET_ROW_SCAN), 3);
  }
}

TEST_F(DocumentView, StepWithinTheDocumentMovesTheDisplayAndWaits) {
  resetDisplayOrigin();
  scrollState = {};
  uint64_t frame = machine.frameNumber();
  scrollStep(0, 25);
  scrollStep(14, 26);
  EXPECT_EQ(scrollState.position, 14);
  EXPECT_EQ(displayOrigin.presetRowScan, 14);
  EXPECT_EQ(machine.crtcRegister(hw::CRTC_PRESET_ROW_SCAN), 14);
  EXPECT_GE(machine.frameNumber(), frame + 2);
}

// A document, the rows it fills in the window, and the scan line its view
// ends at: its last 400 lines on the screen.
struct DocumentEnd {
  int8_t document;
  int rowCount;
  int limit;
};

class HeldIntoTheEnds : public DocumentView, public ::testing::WithParamInterface<DocumentEnd> {};

// Held into an end, the view turns back, is pushed again, and comes to rest
// exactly at the end; held the other way it comes to rest at the start. The
// text in the window is never touched.
TEST_P(HeldIntoTheEnds, RestsExactlyAtEachEnd) {
  const auto [document, rowCount, limit] = GetParam();
  ASSERT_EQ(screenTable.rowCount[document], rowCount) << "the document that goes with the program";
  loadScreenIntoWindow(document);
  std::vector<uint8_t> text(machine.displayMemory(), machine.displayMemory() + hw::DISPLAY_MEMORY_BYTES);
  press(5, Key::KpDown);
  release(600, Key::KpDown);
  press(700, Key::KpUp);
  release(1300, Key::KpUp);
  tapEsc(1400);
  view(int16_t(rowCount));
  expectSoundView();

  bool turned = false;
  int highest = 0;
  for (uint64_t f = viewStart; f < viewEnd; f++) {
    const int shown = at(f).shown;
    ASSERT_GE(shown, 0) << "frame " << f;
    ASSERT_LE(shown, limit) << "frame " << f;
    if (f < viewStart + 600) {
      if (shown < highest) turned = true;
      highest = std::max(highest, shown);
    }
  }
  EXPECT_TRUE(turned);
  for (uint64_t f = viewStart + 450; f < viewStart + 700; f++) EXPECT_EQ(at(f).shown, limit) << "frame " << f;
  for (uint64_t f = viewStart + 1150; f < viewEnd; f++) EXPECT_EQ(at(f).shown, 0) << "frame " << f;
  EXPECT_EQ(std::memcmp(text.data(), machine.displayMemory(), text.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryDocument, HeldIntoTheEnds,
                         ::testing::Values(DocumentEnd{SCREEN_DOCUMENT_1, 28, 48},
                                           DocumentEnd{SCREEN_DOCUMENT_2, 29, 64},
                                           DocumentEnd{SCREEN_DOCUMENT_3, 90, 1040},
                                           DocumentEnd{SCREEN_DOCUMENT_4, 57, 512},
                                           DocumentEnd{SCREEN_DOCUMENT_5, 28, 48}));

// Exactly one screen: the view never moves, but a held key still takes one
// pass a frame (its steps of speed 0 wait), and the speed of 1 that every
// fifth pass gives is refused at once, without a wait of its own.
TEST_F(DocumentView, OneScreenDocumentStaysPutButPacesItsPasses) {
  fillDocument(25);
  press(10, Key::KpDown);
  release(60, Key::KpDown);
  press(80, Key::KpUp);
  release(130, Key::KpUp);
  tapEsc(200);
  view(25);
  expectSoundView();

  for (uint64_t f = viewStart; f < viewEnd; f++) EXPECT_EQ(at(f).shown, 0) << "frame " << f;
  for (uint8_t code : {TAKEN_DOWN, TAKEN_UP}) {
    uint64_t first = frameTaking(code, viewStart);
    for (uint64_t k = 0; k < 40; k++) {
      EXPECT_EQ(at(first + k).state.accelTicks, int16_t(k % 4 + 1)) << "frame " << first + k;
      EXPECT_EQ(at(first + k).state.velocity, 0) << "frame " << first + k;
    }
  }
}

// Shorter than one screen: every step is refused, the display is never
// written, and the speed a held key gives flips between 1 and 0.
TEST_F(DocumentView, ShortDocumentNeverMoves) {
  fillDocument(11);
  portOutWord(hw::VGA_CRTC_INDEX, 0x0300 | hw::CRTC_PRESET_ROW_SCAN);
  press(10, Key::KpDown);
  release(60, Key::KpDown);
  press(80, Key::Up);
  release(130, Key::Up);
  tapEsc(200);
  view(11);
  expectSoundView(false);

  for (uint64_t f = viewStart + 2; f < viewEnd; f++) {
    EXPECT_EQ(at(f).shown, 3) << "frame " << f;
    EXPECT_EQ(at(f).state.position, 0) << "frame " << f;
    EXPECT_TRUE(at(f).state.velocity == 0 || at(f).state.velocity == 1) << "frame " << f;
  }
  EXPECT_EQ(machine.crtcRegister(hw::CRTC_PRESET_ROW_SCAN), 3);
  EXPECT_EQ(machine.crtcRegister(hw::CRTC_START_ADDRESS_LOW), 0);
}

// ---- ending the view --------------------------------------------------------

struct Ending {
  const char* name;
  Key key;
  uint64_t passesLater;  // the keypad Enter's prefix takes a pass of its own
};

class EndingKeys : public DocumentView, public ::testing::WithParamInterface<Ending> {};

// Esc, Enter and the keypad Enter stop the view where it stands, even at full
// speed; the view returns only once the key has left the port, with the
// keyboard buffer empty and interrupts back on.
TEST_P(EndingKeys, StopTheViewAtOnceAndReturnAfterRelease) {
  const Ending ending = GetParam();
  fillDocument(90);
  press(5, Key::KpDown);
  press(90, ending.key);
  release(120, ending.key);
  view(90);
  expectSoundView();

  uint64_t quit = viewStart + 90 + ending.passesLater;
  EXPECT_EQ(at(quit - 1).state.quitRequested, 0);
  EXPECT_EQ(at(quit - 1).state.velocity, 14);
  EXPECT_EQ(at(quit).state.quitRequested, 1);
  EXPECT_EQ(at(quit).state.velocity, 0);
  const int stopped = at(quit - 1).state.position;
  for (uint64_t f = quit + 1; f < viewEnd; f++) EXPECT_EQ(at(f).shown, stopped) << "frame " << f;

  EXPECT_EQ(viewEnd, viewStart + 120);
  const uint8_t port = machine.keyboardDataPort();
  EXPECT_TRUE(port != 0x1C && port != 0xE0 && port != 0x01) << std::hex << int(port);
  EXPECT_TRUE(keyboardBufferEmpty(machine));
  EXPECT_EQ(16 * displayOrigin.topRow + displayOrigin.presetRowScan, stopped);
}

INSTANTIATE_TEST_SUITE_P(EveryEndingKey, EndingKeys,
                         ::testing::Values(Ending{"Esc", Key::Esc, 0}, Ending{"Enter", Key::Enter, 0},
                                           Ending{"KpEnter", Key::KpEnter, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys typed before the view (left in the BIOS buffer) or during it (read
// from the port, never by the BIOS) are gone when the view returns; the view
// starts from rest wherever the one before it stopped.
TEST_F(DocumentView, KeysTypedBeforeOrDuringTheViewAreGoneAfterIt) {
  fillDocument(90);
  for (Key key : {Key::A, Key::B, Key::Enter}) {
    machine.pressKey(key);
    waitFrame();
    machine.releaseKey(key);
    waitFrame();
  }
  ASSERT_FALSE(keyboardBufferEmpty(machine));
  press(5, Key::KpDown);
  press(30, Key::C);
  release(35, Key::C);
  release(40, Key::KpDown);
  press(60, Key::Down);
  tapEsc(100);
  view(90);
  expectSoundView();
  EXPECT_GT(at(viewEnd - 1).state.position, 0);
  for (uint64_t f = viewStart; f < viewEnd; f++) EXPECT_TRUE(at(f).keyboardBufferEmpty) << "frame " << f;

  for (int i = 0; i < 30; i++) waitFrame();
  EXPECT_TRUE(keyboardBufferEmpty(machine));

  probe.events.clear();
  tapEsc(20);
  view(90);
  EXPECT_EQ(at(viewStart).state.position, 0);
  EXPECT_EQ(at(viewStart).state.velocity, 0);
  EXPECT_EQ(at(viewStart).state.downHeld, 0);
}

TEST_F(DocumentView, ReturnsWithInterruptsOnWhateverTheyWereAtEntry) {
  fillDocument(30);
  disableInterrupts();
  tapEsc(10);
  view(30);
  EXPECT_TRUE(machine.interruptsEnabled());
}

}  // namespace
