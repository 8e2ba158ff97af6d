// Held keys against the running program. A glide keeps interrupts off for
// sixteen frames, so a byte that reaches port 60h then waits there unread and
// the keyboard cannot transmit: a held key's repeats made meanwhile are lost,
// and the selection stops where it was when the key was let go. The document
// view reads the port itself, once a pass, so the port is emptied as it goes
// and every repeat comes through.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/hardware.h"
#include "menu/menu.h"
#include "tests/support/program_run.h"
#include "viewer/scroll_controller.h"

namespace {

using pc::Key;
using test_support::hold;
using test_support::KeyEvent;
using test_support::ProgramRun;
using test_support::RunOptions;
using test_support::tap;

constexpr uint64_t PRESS = 100;  // the start-up's fades are over

std::vector<uint64_t> glideStarts(const ProgramRun& run) {
  std::vector<uint64_t> starts;
  for (uint64_t frame = 1; frame < run.frames.size(); ++frame)
    if (!run.frames[frame].writes.empty() && run.frames[frame - 1].writes.empty()) starts.push_back(frame);
  return starts;
}

// Down pressed at frame 100 glides at once (frames 101-116). Its repeats
// fall 500 ms on and every 91.7 ms after, at frames 135.0, 141.5, 147.9,
// 154.3, 160.8, ...: the one at 135.0 finds the menu waiting and glides from
// 136; the one at 141.5 reaches an empty port, waits there unread through
// that glide and glides from 152; the one at 147.9 is made while that byte
// waits, and is lost.
TEST(HeldKeysInTheMenu, RepeatsMadeDuringAGlideAreLost) {
  struct Case {
    const char* what;
    std::vector<KeyEvent> keys;
    std::vector<uint64_t> glides;
    int entry;  // menuRow at the end
  };
  const Case cases[] = {
      {"held under the keyboard's delay", hold(Key::Down, PRESS, PRESS + 30), {101}, 9},
      {"held past the first repeat", hold(Key::Down, PRESS, PRESS + 40), {101, 136}, 10},
      {"held past the second repeat", hold(Key::Down, PRESS, PRESS + 45), {101, 136, 152}, 11},
      {"let go during the third glide: the third repeat is lost", hold(Key::Down, PRESS, PRESS + 50),
       {101, 136, 152}, 11},
      {"held past the fourth repeat, made after the third glide began: the fifth is lost",
       hold(Key::Down, PRESS, PRESS + 60), {101, 136, 152, 168}, 12},
      // The second press is made while the first's break waits unread: it
      // is stored, glides from 117, and repeats from 141.0 every 91.7 ms.
      {"pressed again during a glide: its make once, then its repeats at 141.0 and 147.5; 153.9 is lost",
       tap(Key::Down, PRESS) + hold(Key::Down, PRESS + 6, PRESS + 56), {101, 117, 142, 158}, 12},
      // KpUp, pressed while the repeat of 141.5 waits, is stored and takes
      // the repeat over: Down glides once more from 152, then KpUp from 168.
      {"another key tapped while a repeat waits: stored, and Down repeats no more",
       std::vector<KeyEvent>{{PRESS, Key::Down, true}} + tap(Key::KpUp, PRESS + 45) +
           std::vector<KeyEvent>{{PRESS + 100, Key::Down, false}},
       {101, 136, 152, 168}, 10},
      {"held Up from the second entry", tap(Key::Down, PRESS) + hold(Key::Up, PRESS + 30, PRESS + 80), {101, 131}, 8},
  };
  for (const Case& c : cases) {
    ProgramRun run = test_support::runProgramWith({.keys = c.keys});
    ASSERT_EQ(run.end, ProgramRun::End::Idle) << c.what;
    EXPECT_EQ(glideStarts(run), c.glides) << c.what;
    EXPECT_EQ(menuRow, c.entry) << c.what;
  }
}

// In the third document, the longest, Down held from frame 250 to 350
// repeats eleven times, from 285.0 to 349.3. The view
// is moving by then, a pass a frame, and each repeat shows in its last byte
// taken for one pass: the pass takes E0h, and E0h again at once, as the code
// after it has not come yet. (The make's own E0h came to a view at rest,
// which polls without waiting and took the code after it in the same frame.)
TEST(HeldKeysInTheDocumentView, EveryRepeatComesThrough) {
  RunOptions options;
  options.keys = test_support::openTheThirdDocument() + hold(Key::Down, 250, 350);
  unsigned prefixesTaken = 0;
  options.onFrame = [&prefixesTaken](const pc::FrameRecord& record, pc::Machine&) {
    if (record.number >= 250 && record.number < 350 && scrollState.lastScanCode == hw::SCAN_EXTENDED_PREFIX)
      ++prefixesTaken;
  };
  options.frameLimit = 360;
  ProgramRun run = test_support::runProgramWith(options);
  ASSERT_EQ(run.end, ProgramRun::End::Frames);
  EXPECT_EQ(prefixesTaken, 11u);
}

}  // namespace
