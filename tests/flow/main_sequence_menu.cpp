// The whole program driven through its menu: the exit entry, and documents
// opened and left again.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "flow/main_sequence.h"
#include "machine/hardware.h"
#include "menu/menu.h"
#include "tests/flow/screens_expected.h"
#include "tests/support/program_run.h"

namespace {

using namespace flow_expected;
using test_support::KeyEvent;
using test_support::ProgramRun;
using test_support::RunOptions;
using test_support::tap;

constexpr uint64_t MENU_SHOWN = 100;  // the start-up's fades are over by then
constexpr uint64_t GLIDE_SPACING = 30;

// Taps Down `entries` times from MENU_SHOWN on, one glide after the other.
std::vector<KeyEvent> downBy(int entries) {
  std::vector<KeyEvent> keys;
  for (int i = 0; i < entries; ++i) keys = keys + tap(pc::Key::Down, MENU_SHOWN + i * GLIDE_SPACING);
  return keys;
}

uint64_t afterGlides(int entries) { return MENU_SHOWN + entries * GLIDE_SPACING + 20; }

struct SnapshotRun {
  ProgramRun run;
  std::map<uint64_t, std::vector<uint8_t>> windowAt;
};

SnapshotRun runWith(const std::vector<KeyEvent>& keys, const std::vector<uint64_t>& snapshots) {
  SnapshotRun result;
  RunOptions options;
  options.keys = keys;
  options.onFrame = [&](const pc::FrameRecord& frame, pc::Machine& machine) {
    for (uint64_t at : snapshots)
      if (frame.number == at) result.windowAt[at] = memoryOf(machine, hw::TEXT_WINDOW_BYTES);
  };
  result.run = test_support::runProgramWith(options);
  return result;
}

TEST(MainSequenceMenu, EnterOnTheExitEntryEndsTheProgramAsEscDoes) {
  const int toExit = MENU_LAST_ROW - MENU_FIRST_ROW;
  const uint64_t leave = afterGlides(toExit);
  SnapshotRun byEnter = runWith(downBy(toExit) + tap(pc::Key::Enter, leave), {leave - 1});
  SnapshotRun byEsc = runWith(downBy(toExit) + tap(pc::Key::Esc, leave), {leave - 1});

  EXPECT_TRUE(sameMemory(byEnter.windowAt[leave - 1], menuWindow(MENU_LAST_ROW))) << "the exit entry selected";
  ASSERT_EQ(byEnter.run.end, ProgramRun::End::Exit);
  EXPECT_EQ(byEnter.run.status, 0);
  EXPECT_EQ(byEnter.run.output, "QuorView Initializing...\r\n");
  ASSERT_EQ(byEnter.run.frames.size(), byEsc.run.frames.size());
  for (size_t k = leave; k < byEnter.run.frames.size(); ++k) {
    EXPECT_EQ(byEnter.run.frames[k].dac, byEsc.run.frames[k].dac) << "frame " << k;
    EXPECT_EQ(byEnter.run.frames[k].mapSegment, byEsc.run.frames[k].mapSegment) << "frame " << k;
  }
  EXPECT_EQ(memoryOf(*byEnter.run.machine, hw::TEXT_MEMORY_BYTES), farewellMemory());
}

struct OpenCase {
  int entriesDown;
  const char* what;
};

class MainSequenceDocument : public testing::TestWithParam<OpenCase> {};

// Enter is held past the keyboard's first repeat: the document opens on the
// release, the release and the repeats do not close it, Esc does, and the
// same entry is selected afterwards.
TEST_P(MainSequenceDocument, OpensOnReleaseAndComesBackToTheSameEntry) {
  const int down = GetParam().entriesDown;
  const int8_t row = int8_t(MENU_FIRST_ROW + down);
  const uint64_t press = afterGlides(down);
  const uint64_t release = press + 50;
  const uint64_t closeDocument = release + 120;
  const uint64_t leave = closeDocument + 100;
  std::vector<KeyEvent> keys = downBy(down);
  keys = keys + std::vector<KeyEvent>{{press, pc::Key::Enter, true}, {release, pc::Key::Enter, false}};
  keys = keys + tap(pc::Key::Esc, closeDocument) + tap(pc::Key::Esc, leave);
  SnapshotRun run = runWith(keys, {release - 1, closeDocument - 1, leave - 1});

  ASSERT_EQ(run.run.end, ProgramRun::End::Exit);
  EXPECT_EQ(run.run.status, 0);
  EXPECT_EQ(run.run.output, "QuorView Initializing...\r\n");
  const std::vector<pc::FrameRecord>& frames = run.run.frames;

  EXPECT_TRUE(sameMemory(run.windowAt[release - 1], menuWindow(row))) << "the menu stays while Enter is held";
  EXPECT_EQ(dacOf(frames[release - 1]), palette(MENU_COLOURS));

  EXPECT_TRUE(sameMemory(run.windowAt[closeDocument - 1], documentWindow(row - 7))) << "the document stays";
  EXPECT_EQ(dacOf(frames[closeDocument - 1]), palette(STANDARD_COLOURS));

  EXPECT_TRUE(sameMemory(run.windowAt[leave - 1], menuWindow(row))) << "back on the same entry";
  EXPECT_EQ(dacOf(frames[leave - 1]), palette(MENU_COLOURS));
  EXPECT_EQ(frames[leave - 1].startAddress, 0);
  EXPECT_EQ(frames[leave - 1].presetRowScan, 0);
  EXPECT_EQ(frames[leave - 1].panning, hw::PANNING_NONE_9_DOT);

  EXPECT_EQ(memoryOf(*run.run.machine, hw::TEXT_MEMORY_BYTES), farewellMemory());
  EXPECT_EQ(dacOf(frames.back()), palette(STANDARD_COLOURS));
}

INSTANTIATE_TEST_SUITE_P(Entries, MainSequenceDocument,
                         testing::Values(OpenCase{0, "first"}, OpenCase{2, "third"}, OpenCase{4, "fifth, no banner"}));

}  // namespace
