// The menu loop in the running program: keys pressed on the stand-in PC's
// keyboard, and what the frames and text memory showed.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "flow/main_sequence.h"
#include "machine/keyboard/keys.h"
#include "menu/menu.h"
#include "tests/display/raster_probe.h"
#include "tests/menu/menu_view.h"
#include "tests/support/program_run.h"

namespace {

using namespace menu_view;
using raster_probe::barLines;
using raster_probe::lineRange;
using test_support::KeyEvent;
using test_support::ProgramRun;
using test_support::RunOptions;
using test_support::runProgramWith;
using test_support::tap;
using pc::Key;

// Scripts key presses by frame number, runs the whole program with them and checks what the frames
// recorded. runMenu() adds a closing Shift tap through settled(), and its callback stores the
// fields and the strip once a frame, so those vectors and run.frames share the frame number as
// index. expectGlide() works out a glide's frames and band lines from the frame of its key and the
// entry it starts from. menuRow is a global, so it tells only where the latest run ended.
constexpr uint64_t MENU_READY = 150;  // the start-up's fades are over well before
constexpr uint64_t KEY_SPACING = 40;  // frames between keys: a glide takes 16

// Each glide is over before the next key goes down 40 frames later. Another `first` continues an
// earlier script: after five taps the next key belongs at after(5), frame 350.
std::vector<KeyEvent> taps(std::initializer_list<Key> keys, uint64_t first = MENU_READY) {
  std::vector<KeyEvent> events;
  uint64_t frame = first;
  for (Key key : keys) {
    events = events + tap(key, frame);
    frame += KEY_SPACING;
  }
  return events;
}

// The frame of key number `keys`, counted from 0, which is also the next free slot after that many
// keys: after(0) is 150 and after(2) is 230.
uint64_t after(size_t keys) { return MENU_READY + KEY_SPACING * keys; }

// A letter typed with the left Shift held.
std::vector<KeyEvent> capital(Key letter, uint64_t frame) {
  // Shift goes down a frame before the letter and up a frame after it. The letter arrives at frame
  // + 1, and that is the frame to give expectGlide().
  return {{frame, Key::LShift, true}, {frame + 1, letter, true}, {frame + 3, letter, false}, {frame + 4, Key::LShift, false}};
}

struct MenuRun {
  ProgramRun run;
  std::vector<std::vector<uint8_t>> fields;  // per frame: the six fields' attributes, entry after entry
  std::vector<std::string> strips;           // per frame: the description strip
};

// A run ends once the script is done and the program waits for a key. A
// Shift tapped after the last key, which gives no key code, lets the last
// glide or fade finish on the record and the keyboard hand over what it holds.
std::vector<KeyEvent> settled(const std::vector<KeyEvent>& keys) {
  // The last event is taken as the latest, so a script has to be in frame order. Without any keys
  // the Shift tap comes at frame 190.
  uint64_t last = keys.empty() ? MENU_READY : keys.back().frame;
  return keys + tap(Key::LShift, last + KEY_SPACING);
}

MenuRun runMenu(const std::vector<KeyEvent>& keys) {
  MenuRun m;
  RunOptions options;
  options.keys = settled(keys);
  options.onFrame = [&m](const pc::FrameRecord&, pc::Machine& machine) {
    const uint8_t* memory = machine.displayMemory();
    std::vector<uint8_t> fields;
    // fieldOf() finds an entry by its position, so the entries go in upwards from the first with
    // nothing between them.
    for (int entry = MENU_FIRST_ROW; entry <= MENU_LAST_ROW; ++entry) {
      std::vector<uint8_t> one = attributes(memory, entry);
      fields.insert(fields.end(), one.begin(), one.end());
    }
    m.fields.push_back(fields);
    m.strips.push_back(strip(memory));
  };
  m.run = runProgramWith(options);
  return m;
}

std::vector<uint8_t> fieldOf(const MenuRun& m, uint64_t frame, int entry) {
  // With 33 cells to a field, entry 9 starts at index 33. Neither argument is checked: the frame
  // must have been recorded and the entry must be one of the six.
  auto first = m.fields[frame].begin() + FIELD_CELLS * (entry - MENU_FIRST_ROW);
  return {first, first + FIELD_CELLS};
}

// Gives nullopt when no frame from `from` to the end of the run has writes, and also when `from`
// lies beyond the end.
std::optional<uint64_t> firstFrameWithWrites(const ProgramRun& run, uint64_t from) {
  for (uint64_t frame = from; frame < run.frames.size(); ++frame)
    if (!run.frames[frame].writes.empty()) return frame;
  return std::nullopt;
}

bool anyWritesFrom(const ProgramRun& run, uint64_t from) { return firstFrameWithWrites(run, from).has_value(); }

std::vector<uint8_t> memoryOf(const ProgramRun& run) {
  return {run.machine->displayMemory(), run.machine->displayMemory() + 0x10000};
}

// Checks the glide that a key pressed at `keyFrame` started from `from`.
void expectGlide(const MenuRun& m, uint64_t keyFrame, int from, int direction) {
  // Names the glide in every failure below. An ASSERT that fails here leaves only this function,
  // and the calling test goes on.
  SCOPED_TRACE(std::string(direction > 0 ? "down" : "up") + " from entry " + std::to_string(from));
  std::optional<uint64_t> first = firstFrameWithWrites(m.run, keyFrame);
  ASSERT_TRUE(first.has_value());
  // The key is read in the frame it arrives; the band starts after that frame's retrace.
  EXPECT_EQ(*first, keyFrame + 1);
  // A key at frame 150 gives its first band in frame 151, so f is 150, the bands fill frames 151
  // to 165 and frame 166 must have no writes.
  const uint64_t f = *first - 1;  // glide frame j is frame f + j
  ASSERT_GT(m.run.frames.size(), f + 16);
  for (uint32_t j = 1; j <= GLIDE_FRAMES; ++j) {
    uint32_t n = uint32_t(16 * (from - 1) + direction * int(j));
    EXPECT_EQ(barLines(m.run.frames[f + j]), lineRange(n + 1, n + 16)) << "frame " << j;
  }
  EXPECT_TRUE(m.run.frames[f + 16].writes.empty());
  EXPECT_EQ(fieldOf(m, f + 16, from + direction), field(ATTR_SELECTED));
  EXPECT_EQ(fieldOf(m, f + 16, from), field(ATTR_ENTRY));
  EXPECT_EQ(m.strips[f + 16], descriptionsFrom(restingOffset(from + direction)));
}

TEST(MenuLoop, DownAndUpGlideThroughEveryEntry) {
  MenuRun m = runMenu(taps({Key::Down, Key::Down, Key::Down, Key::Down, Key::Down,  //
                            Key::Up, Key::Up, Key::Up, Key::Up, Key::Up}));
  ASSERT_EQ(m.run.end, ProgramRun::End::Idle);
  // Down number k is key k and starts from entry 8 + k. The ups are keys 5 to 9 and start from 13
  // - k, so the tenth key brings the selection back to entry 8.
  for (int k = 0; k < 5; ++k) expectGlide(m, after(k), MENU_FIRST_ROW + k, +1);
  for (int k = 0; k < 5; ++k) expectGlide(m, after(5 + k), MENU_LAST_ROW - k, -1);
  EXPECT_EQ(menuRow, MENU_FIRST_ROW);
}

// Down, Down and Up from the first entry, typed in other ways than the
// cursor block's arrows alone.
TEST(MenuLoop, CapitalsPAndHAndTheKeypadsArrowsGlideAsDownAndUp) {
  struct Case {
    const char* what;
    std::vector<KeyEvent> keys;
    uint64_t lead;  // frames from each key's first event to its letter or arrow
  };
  const Case cases[] = {
      {"capital P, P and H", capital(Key::P, after(0)) + capital(Key::P, after(1)) + capital(Key::H, after(2)), 1},
      {"the keypad's Down, the cursor block's Down, the keypad's Up", taps({Key::KpDown, Key::Down, Key::KpUp}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuRun m = runMenu(c.keys);
    ASSERT_EQ(m.run.end, ProgramRun::End::Idle);
    expectGlide(m, after(0) + c.lead, 8, +1);
    expectGlide(m, after(1) + c.lead, 9, +1);
    expectGlide(m, after(2) + c.lead, 10, -1);
    EXPECT_EQ(menuRow, 9);
  }
}

// A key pressed while a glide runs waits in the keyboard and is read after it.
TEST(MenuLoop, KeyPressedDuringAGlideIsNotLost) {
  // The first glide's bands fill frames 151 to 165, and the second Down arrives in the middle, at
  // 156. Were it lost, menuRow would stay at 9.
  MenuRun m = runMenu(tap(Key::Down, MENU_READY) + tap(Key::Down, MENU_READY + 6));
  ASSERT_EQ(m.run.end, ProgramRun::End::Idle);
  EXPECT_EQ(menuRow, 10);
  EXPECT_EQ(fieldOf(m, m.fields.size() - 1, 10), field(ATTR_SELECTED));
  EXPECT_EQ(fieldOf(m, m.fields.size() - 1, 9), field(ATTR_ENTRY));
  EXPECT_EQ(m.strips.back(), descriptionsFrom(restingOffset(10)));
}

// Tried on the second entry, where a key read as Up or Down would move.
TEST(MenuLoop, IgnoresKeysWithoutAMeaning) {
  const std::vector<KeyEvent> toSecond = taps({Key::Down});
  MenuRun still = runMenu(toSecond);
  ASSERT_EQ(still.run.end, ProgramRun::End::Idle);
  const std::vector<uint8_t> menu = memoryOf(still.run);

  struct Case {
    std::vector<Key> keys;
    const char* what;
  };
  // Several of these lie close to a key that moves: PgDn is 51h beside Down's 50h, and lower-case
  // h and p are the capitals' codes plus 20h.
  const Case cases[] = {
      {{Key::H}, "lower-case h"},
      {{Key::P}, "lower-case p"},
      {{Key::Left, Key::Right, Key::Home, Key::End, Key::PgUp, Key::PgDn}, "the cursor block"},
      {{Key::KpLeft, Key::KpRight, Key::KpHome, Key::KpEnd, Key::KpPgUp, Key::KpPgDn}, "the keypad"},
      {{Key::F1, Key::F2, Key::F3, Key::F4, Key::F5, Key::F6}, "F1 to F6"},
      {{Key::F7, Key::F8, Key::F9, Key::F10, Key::F11, Key::F12}, "F7 to F12"},
      {{Key::Space, Key::Tab, Key::Backspace, Key::Insert, Key::Delete, Key::A, Key::Digit0}, "other keys"},
  };
  for (const Case& c : cases) {
    std::vector<KeyEvent> keys = toSecond;
    // The keys start at frame 190, and the glide of the first Down ends at 165, so its writes
    // can't be taken for an answer to them.
    for (size_t k = 0; k < c.keys.size(); ++k) keys = keys + tap(c.keys[k], after(1) + 4 * k);
    MenuRun m = runMenu(keys);
    ASSERT_EQ(m.run.end, ProgramRun::End::Idle) << c.what;
    EXPECT_FALSE(anyWritesFrom(m.run, after(1))) << c.what;
    EXPECT_EQ(menuRow, MENU_FIRST_ROW + 1) << c.what;
    EXPECT_TRUE(memoryOf(m.run) == menu) << c.what;
  }
}

// A key held with a modifier from `frame` on: the modifier one frame before
// the key's tap and let go one frame after.
std::vector<KeyEvent> with(Key modifier, Key key, uint64_t frame) {
  return std::vector<KeyEvent>{{frame, modifier, true}} + tap(key, frame + 1) +
         std::vector<KeyEvent>{{frame + 4, modifier, false}};
}

// A character's number typed on the keypad with Alt held.
std::vector<KeyEvent> altNumber(std::initializer_list<Key> digits, uint64_t frame) {
  std::vector<KeyEvent> keys = {{frame, Key::LAlt, true}};
  uint64_t at = frame + 1;
  for (Key digit : digits) {
    keys = keys + tap(digit, at);
    at += 3;
  }
  return keys + std::vector<KeyEvent>{{at, Key::LAlt, false}};
}

// The cursor keys and the keypad with Shift, Ctrl and Alt, tried on the second
// entry, as the BIOS gives them and DOS's 83/84-key read passes them on (see
// docs/keyboard.md): only the codes 00h 48h and 00h 50h and the characters H
// and P glide; Enter opens the entry's document; Esc leaves.
TEST(MenuLoop, CursorKeysWithShiftCtrlAndAltActAsTheBiosGivesThem) {
  const std::vector<KeyEvent> toSecond = taps({Key::Down});
  const uint64_t at = after(1);
  MenuRun still = runMenu(toSecond);
  ASSERT_EQ(still.run.end, ProgramRun::End::Idle);
  enum Outcome { UP, DOWN, IGNORED, OPENS, LEAVES };
  struct Case {
    const char* what;
    std::vector<KeyEvent> keys;
    Outcome outcome;
  };
  const Case cases[] = {
      {"Shift with the cursor block's Up: its fake shifts change nothing", with(Key::LShift, Key::Up, at), UP},
      {"right Shift with the cursor block's Down", with(Key::RShift, Key::Down, at), DOWN},
      {"Shift with the keypad's Up: the digit 8", with(Key::LShift, Key::KpUp, at), IGNORED},
      {"Shift with the keypad's Down: the digit 2", with(Key::RShift, Key::KpDown, at), IGNORED},
      {"Ctrl with the cursor block's Up: 8Dh, dropped by the 83/84-key read", with(Key::LCtrl, Key::Up, at), IGNORED},
      {"Ctrl with the cursor block's Down: 91h", with(Key::LCtrl, Key::Down, at), IGNORED},
      {"Ctrl with the keypad's Up", with(Key::LCtrl, Key::KpUp, at), IGNORED},
      {"Ctrl with the keypad's Down", with(Key::LCtrl, Key::KpDown, at), IGNORED},
      {"Alt with the cursor block's Up: 98h", with(Key::LAlt, Key::Up, at), IGNORED},
      {"Alt with the cursor block's Down: A0h", with(Key::LAlt, Key::Down, at), IGNORED},
      {"Alt with the keypad's Up: character 8", with(Key::LAlt, Key::KpUp, at), IGNORED},
      {"Alt with the keypad's Down: character 2", with(Key::LAlt, Key::KpDown, at), IGNORED},
      {"Alt and 7 2 on the keypad: H", altNumber({Key::KpHome, Key::KpDown}, at), UP},
      {"Alt and 3 2 8 on the keypad: 328 modulo 256, H", altNumber({Key::KpPgDn, Key::KpDown, Key::KpUp}, at), UP},
      {"Alt and 8 0 on the keypad: P", altNumber({Key::KpUp, Key::KpInsert}, at), DOWN},
      {"Alt and 2 5 6 on the keypad: 0, nothing", altNumber({Key::KpDown, Key::Kp5, Key::KpRight}, at), IGNORED},
      {"keypad 5 alone", tap(Key::Kp5, at), IGNORED},
      {"Ctrl with the keypad's Enter: line feed", with(Key::LCtrl, Key::KpEnter, at), IGNORED},
      {"Alt with the keypad's Enter: A6h", with(Key::LAlt, Key::KpEnter, at), IGNORED},
      {"Shift with the keypad's Enter", with(Key::LShift, Key::KpEnter, at) + tap(Key::Esc, at + 300), OPENS},
      {"Alt and 1 3 on the keypad: Enter", altNumber({Key::KpEnd, Key::KpPgDn}, at) + tap(Key::Esc, at + 300), OPENS},
      {"Alt and 2 7 on the keypad: Esc", altNumber({Key::KpDown, Key::KpHome}, at), LEAVES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuRun m = runMenu(toSecond + c.keys);
    if (c.outcome == LEAVES) {
      EXPECT_EQ(m.run.end, ProgramRun::End::Exit);
      continue;
    }
    ASSERT_EQ(m.run.end, ProgramRun::End::Idle);
    bool documentShown = false;
    for (uint64_t frame = at; frame < m.run.frames.size(); ++frame)
      documentShown = documentShown || m.run.frames[frame].dac[4] == raster_probe::rgb(STANDARD_COLOURS.entry4);
    EXPECT_EQ(documentShown, c.outcome == OPENS);
    int entry = c.outcome == UP ? MENU_FIRST_ROW : c.outcome == DOWN ? MENU_FIRST_ROW + 2 : MENU_FIRST_ROW + 1;
    EXPECT_EQ(menuRow, entry);
    EXPECT_EQ(fieldOf(m, m.fields.size() - 1, entry), field(ATTR_SELECTED));
    if (c.outcome == IGNORED) {
      EXPECT_FALSE(anyWritesFrom(m.run, at));
      EXPECT_TRUE(memoryOf(m.run) == memoryOf(still.run));
    }
  }
}

TEST(MenuLoop, UpOnTheFirstEntryAndDownOnTheLastChangeNothing) {
  struct Case {
    std::vector<KeyEvent> before, keys;
    int entry;
  };
  const std::vector<KeyEvent> toLast = taps({Key::Down, Key::Down, Key::Down, Key::Down, Key::Down});
  const Case cases[] = {
      {{}, taps({Key::Up, Key::KpUp}), MENU_FIRST_ROW},
      {toLast, taps({Key::Down, Key::KpDown}, after(5)), MENU_LAST_ROW},
  };
  for (const Case& c : cases) {
    // This run stops short of the extra keys and supplies the memory to compare with. The longer
    // run comes second, so that menuRow below is its result.
    MenuRun there = runMenu(c.before);
    MenuRun more = runMenu(c.before + c.keys);
    ASSERT_EQ(more.run.end, ProgramRun::End::Idle) << "entry " << c.entry;
    EXPECT_FALSE(anyWritesFrom(more.run, c.keys.front().frame)) << "entry " << c.entry;
    EXPECT_EQ(menuRow, c.entry);
    EXPECT_TRUE(memoryOf(more.run) == memoryOf(there.run)) << "entry " << c.entry;
  }
}

TEST(MenuLoop, EnterOnTheLastEntryLeavesExactlyAsEscDoes) {
  std::vector<KeyEvent> toLast = taps({Key::Down, Key::Down, Key::Down, Key::Down, Key::Down});
  // Both keys fall on frame 350, so the runs can be compared frame by frame from there. Their
  // equal length is asserted before one index is used for both lists.
  MenuRun enter = runMenu(toLast + tap(Key::Enter, after(5)));
  MenuRun esc = runMenu(toLast + tap(Key::Esc, after(5)));
  ASSERT_EQ(enter.run.end, ProgramRun::End::Exit);
  ASSERT_EQ(esc.run.end, ProgramRun::End::Exit);
  EXPECT_EQ(enter.run.status, 0);
  ASSERT_EQ(enter.run.frames.size(), esc.run.frames.size());
  for (size_t frame = after(5); frame < enter.run.frames.size(); ++frame) {
    const pc::FrameRecord& a = enter.run.frames[frame];
    const pc::FrameRecord& b = esc.run.frames[frame];
    EXPECT_EQ(a.mapSegment, b.mapSegment) << "frame " << frame;
    EXPECT_EQ(a.dac, b.dac) << "frame " << frame;
    EXPECT_EQ(a.startAddress, b.startAddress) << "frame " << frame;
  }
  EXPECT_TRUE(memoryOf(enter.run) == memoryOf(esc.run));
  EXPECT_EQ(enter.run.output, esc.run.output);
}

TEST(MenuLoop, EscLeavesFromEveryEntry) {
  // Zero to five downs reach entries 8 to 13, one run for each. Esc takes the next free slot, when
  // the last glide is over.
  for (int downs = 0; downs <= MENU_LAST_ROW - MENU_FIRST_ROW; ++downs) {
    std::vector<KeyEvent> keys;
    for (int k = 0; k < downs; ++k) keys = keys + tap(Key::Down, after(k));
    MenuRun m = runMenu(keys + tap(Key::Esc, after(downs)));
    EXPECT_EQ(m.run.end, ProgramRun::End::Exit) << "entry " << MENU_FIRST_ROW + downs;
    EXPECT_EQ(m.run.status, 0) << "entry " << MENU_FIRST_ROW + downs;
  }
}

TEST(MenuLoop, EnterOpensTheEntrysDocumentAndComesBackToTheSameEntry) {
  const uint64_t enterFrame = after(1), escFrame = after(1) + 300;
  MenuRun m = runMenu(taps({Key::Down}) + tap(Key::Enter, enterFrame) + tap(Key::Esc, escFrame));
  ASSERT_EQ(m.run.end, ProgramRun::End::Idle);

  // One frame with the standard colour in DAC entry 4 between Enter at 190 and Esc at 490 is
  // enough. The last frame must have the menu's colour there again.
  bool documentShown = false;
  for (uint64_t frame = enterFrame; frame < escFrame; ++frame)
    if (m.run.frames[frame].dac[4] == raster_probe::rgb(STANDARD_COLOURS.entry4)) documentShown = true;
  EXPECT_TRUE(documentShown);

  EXPECT_EQ(menuRow, 9);
  const pc::FrameRecord& last = m.run.frames.back();
  EXPECT_EQ(last.mapSegment, 0xA000);
  EXPECT_EQ(last.startAddress, 0);
  EXPECT_EQ(last.dac[4], raster_probe::rgb(MENU_COLOURS.entry4));
  EXPECT_EQ(fieldOf(m, m.fields.size() - 1, 9), field(ATTR_SELECTED));
  EXPECT_EQ(m.strips.back(), descriptionsFrom(restingOffset(9)));
}

}  // namespace

// A PC's BIOS gives Ctrl+M the code of Enter (0Dh), so it opens the selected
// entry as Enter does.
TEST(MenuLoop, CtrlMOpensTheSelectedEntryAsEnterDoes) {
  const uint64_t open = after(1), close = after(1) + 300;
  // Ctrl is held from frame 180 to 200, around M at 190 to 192, so M is never seen without it. The
  // glide of the Down at 150 has ended by then.
  std::vector<KeyEvent> ctrlM = {
      {open - 10, Key::LCtrl, true}, {open, Key::M, true}, {open + 2, Key::M, false}, {open + 10, Key::LCtrl, false}};
  MenuRun m = runMenu(taps({Key::Down}) + ctrlM + tap(Key::Esc, close));
  ASSERT_EQ(m.run.end, ProgramRun::End::Idle);
  bool documentShown = false;
  for (uint64_t frame = open; frame < close; ++frame) {
    documentShown = documentShown || m.run.frames[frame].dac[4] == raster_probe::rgb(STANDARD_COLOURS.entry4);
  }
  EXPECT_TRUE(documentShown);
  EXPECT_EQ(menuRow, 9);
  EXPECT_EQ(m.run.frames.back().mapSegment, 0xA000);
  EXPECT_EQ(fieldOf(m, m.fields.size() - 1, 9), field(ATTR_SELECTED));
}
