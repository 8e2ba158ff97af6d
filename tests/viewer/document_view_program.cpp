// The document view inside the whole program: opened from the menu, scrolled,
// left with each of its ending keys, and what the menu is like afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/hardware.h"
#include "menu/menu.h"
#include "tests/support/program_run.h"

namespace {

using pc::Key;
using test_support::hold;
using test_support::ProgramRun;
using test_support::RunOptions;
using test_support::tap;

int shownOf(const pc::FrameRecord& frame) { return frame.startAddress / 80 * 16 + frame.presetRowScan; }

// In the third document.
constexpr uint64_t PUSH_FRAME = 250;
constexpr uint64_t RELEASE_FRAME = 330;
constexpr uint64_t CLOSE_FRAME = 500;
constexpr uint64_t CLOSE_HELD = 60;  // past the keyboard's first repeat
constexpr uint64_t LEAVE_FRAME = 700;

struct Closer {
  const char* name;
  Key key;
};

class DocumentInTheProgram : public ::testing::TestWithParam<Closer> {};

// Keys typed in the document (among them the menu's own Up and Down) and the
// repeats of a held ending key never reach the menu: it stays on the entry
// that was opened, at the window's top-left, until Esc leaves the program.
TEST_P(DocumentInTheProgram, ScrollsAndReturnsToAnUntouchedMenu) {
  const Closer closer = GetParam();
  RunOptions options;
  options.keys = test_support::openTheThirdDocument() + hold(Key::KpDown, PUSH_FRAME, RELEASE_FRAME) +
                 tap(Key::Down, 420) + tap(Key::Up, 430) + tap(Key::A, 440) + tap(Key::Space, 450) +
                 hold(closer.key, CLOSE_FRAME, CLOSE_FRAME + CLOSE_HELD) + tap(Key::Esc, LEAVE_FRAME);
  std::vector<int8_t> menuRowAt;
  options.onFrame = [&menuRowAt](const pc::FrameRecord&, pc::Machine&) { menuRowAt.push_back(menuRow); };

  ProgramRun run = test_support::runProgramWith(options);

  ASSERT_EQ(run.end, ProgramRun::End::Exit);
  EXPECT_EQ(run.status, 0);
  const std::vector<pc::FrameRecord>& frames = run.frames;
  ASSERT_GT(frames.size(), LEAVE_FRAME);
  for (uint64_t f = 200; f < LEAVE_FRAME; f++) ASSERT_EQ(menuRowAt[f], 10) << "frame " << f;

  for (uint64_t f = 200; f <= PUSH_FRAME; f++) ASSERT_EQ(shownOf(frames[f]), 0) << "frame " << f;
  uint64_t moving = PUSH_FRAME;
  while (moving < RELEASE_FRAME && shownOf(frames[moving]) == 0) moving++;
  EXPECT_EQ(moving, PUSH_FRAME + 6) << "pass 5 is the first to move, shown two frames on";
  EXPECT_EQ(shownOf(frames[moving]), 1);
  EXPECT_EQ(shownOf(frames[moving + 65]), 469) << "after 70 passes";
  EXPECT_GT(shownOf(frames[CLOSE_FRAME]), 469);

  // Back in the menu once the passage's fades are over: the window's
  // top-left, and no further passage or glide until Esc.
  const uint64_t settled = CLOSE_FRAME + CLOSE_HELD + 40;
  for (uint64_t f = settled; f <= LEAVE_FRAME; f++) {
    EXPECT_EQ(frames[f].startAddress, 0) << "frame " << f;
    EXPECT_EQ(frames[f].presetRowScan, 0) << "frame " << f;
    EXPECT_EQ(frames[f].panning, hw::PANNING_NONE_9_DOT) << "frame " << f;
    EXPECT_EQ(frames[f].dac, frames[settled].dac) << "frame " << f;
    EXPECT_TRUE(frames[f].writes.empty()) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEndingKey, DocumentInTheProgram,
                         ::testing::Values(Closer{"Esc", Key::Esc}, Closer{"Enter", Key::Enter},
                                           Closer{"KpEnter", Key::KpEnter}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
