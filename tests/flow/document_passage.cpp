// The document passage and the menu's highlight and description, run on a
// headless machine from the menu's settled state.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "content/loaders.h"
#include "content/screens.h"
#include "display/access.h"
#include "display/binding.h"
#include "display/palette.h"
#include "display/program_state.h"
#include "flow/main_sequence.h"
#include "machine/hardware.h"
#include "menu/menu.h"
#include "tests/flow/screens_expected.h"
#include "tests/support/program_run.h"

namespace {

using namespace flow_expected;
using test_support::ProgramRun;
using test_support::RunOptions;

// The menu as the start-up leaves it, with `row` selected.
void showMenuAt(int8_t row) {
  programState = {};
  fadeSteps = 16;
  buildPalettes();
  setReferenceColour(4, 42, 42, 42);
  setReferenceColour(5, 21, 21, 21);
  workingPalette = referencePalette;
  menuRow = row;
  mapTextWindow();
  loadScreenIntoWindow(SCREEN_MENU);
  highlightEntry();
  showDescription();
  writeWorkingPalette();
}

// ---- highlight and description ----------------------------------------------

TEST(MenuDrawing, HighlightAndDescriptionTouchOnlyTheirBytes) {
  for (int8_t row = MENU_FIRST_ROW; row <= MENU_LAST_ROW; ++row) {
    std::vector<uint8_t> memory;
    test_support::runProcedure({}, [&] {
      mapTextWindow();
      loadScreenIntoWindow(SCREEN_MENU);
      menuRow = row;
      highlightEntry();
      showDescription();
      memory = memoryOf(*attachedMachine(), hw::TEXT_WINDOW_BYTES);
    });
    EXPECT_TRUE(sameMemory(memory, menuWindow(row))) << "menuRow " << int(row);
    EXPECT_EQ(menuRow, row);
  }
}

TEST(MenuDrawing, DrawsNothingOffTheMenusRows) {
  for (int8_t row : {int8_t(0), int8_t(7), int8_t(14), int8_t(-1), int8_t(127)}) {
    std::vector<uint8_t> before, after;
    test_support::runProcedure({}, [&] {
      mapTextWindow();
      loadScreenIntoWindow(SCREEN_MENU);
      before = memoryOf(*attachedMachine(), hw::TEXT_WINDOW_BYTES);
      menuRow = row;
      highlightEntry();
      showDescription();
      openDocument();
      after = memoryOf(*attachedMachine(), hw::TEXT_WINDOW_BYTES);
    });
    EXPECT_TRUE(sameMemory(after, before)) << "menuRow " << int(row);
  }
}

// ---- the passage ---------------------------------------------------------------

constexpr uint64_t RELEASE_FRAME = 50;  // Enter is held past the keyboard's first repeat
constexpr uint64_t ESC_FRAME = 160;

struct PassageCase {
  int8_t row;
  pc::Key enter;
};

struct Passage {
  ProgramRun run;
  std::vector<std::vector<uint8_t>> windowAt;  // the window at the end of each frame
  std::vector<bool> interruptsAt;
  int8_t menuRowAfter = 0;
  int16_t fadeStepsAfter = 0;
  bool accumulatorsZero = false;
};

Passage openFrom(const PassageCase& c) {
  Passage passage;
  RunOptions options;
  options.keys = {{0, c.enter, true}, {RELEASE_FRAME, c.enter, false}};
  options.keys = options.keys + test_support::tap(pc::Key::Esc, ESC_FRAME);
  options.onFrame = [&passage](const pc::FrameRecord&, pc::Machine& machine) {
    passage.windowAt.push_back(memoryOf(machine, hw::TEXT_WINDOW_BYTES));
    passage.interruptsAt.push_back(machine.interruptsEnabled());
  };
  passage.run = test_support::runProcedure(options, [&] {
    showMenuAt(c.row);
    openDocument();
    passage.menuRowAfter = menuRow;
    passage.fadeStepsAfter = fadeSteps;
    passage.accumulatorsZero = true;
    for (int entry = 0; entry < 64; ++entry)
      passage.accumulatorsZero &= fadeAccumulators.red[entry] == 0 && fadeAccumulators.green[entry] == 0 &&
                                  fadeAccumulators.blue[entry] == 0;
  });
  return passage;
}

class DocumentPassage : public testing::TestWithParam<PassageCase> {};

TEST_P(DocumentPassage, HoldsTheMenuUntilEnterIsReleased) {
  const PassageCase& c = GetParam();
  Passage passage = openFrom(c);
  const std::vector<pc::FrameRecord>& frames = passage.run.frames;
  ASSERT_GT(frames.size(), RELEASE_FRAME + 1);
  for (uint64_t k = 1; k <= RELEASE_FRAME; ++k) {
    EXPECT_EQ(dacOf(frames[k]), palette(MENU_COLOURS)) << "frame " << k;
    EXPECT_TRUE(sameMemory(passage.windowAt[k], menuWindow(c.row))) << "frame " << k;
  }
  for (uint64_t k = 0; k < RELEASE_FRAME; ++k) EXPECT_TRUE(passage.interruptsAt[k]) << "after frame " << k;
}

TEST_P(DocumentPassage, FadesIntoTheDocumentAndBackToTheSameEntry) {
  const PassageCase& c = GetParam();
  const int8_t document = int8_t(c.row - 7);
  Passage passage = openFrom(c);
  const std::vector<pc::FrameRecord>& frames = passage.run.frames;
  ASSERT_EQ(passage.run.end, ProgramRun::End::Exit);
  const std::vector<pc::Rgb6> menu = palette(MENU_COLOURS);
  const std::vector<pc::Rgb6> standard = palette(STANDARD_COLOURS);

  // Out of the menu at once after the release, into the document in the
  // standard colours, 16 frames each.
  const uint64_t out = RELEASE_FRAME + 1;
  ASSERT_GT(frames.size(), out + 32);
  for (int pass = 1; pass <= 16; ++pass) EXPECT_TRUE(fadePass(frames[out + pass - 1], menu, 16, pass, false));
  for (int pass = 1; pass <= 16; ++pass) EXPECT_TRUE(fadePass(frames[out + 15 + pass], standard, 16, pass, true));
  EXPECT_TRUE(sameMemory(passage.windowAt[out + 16], documentWindow(document))) << "loaded while black";
  EXPECT_EQ(frames[out + 16].startAddress, 0);

  // Back: out of the document and into the menu, after Esc.
  size_t back = out + 32;
  while (back < frames.size() && frames[back].dac[63] == pc::Rgb6{63, 63, 63}) ++back;
  ASSERT_GT(back, ESC_FRAME) << "the document stayed until Esc";
  ASSERT_GE(frames.size(), back + 16);
  for (int pass = 1; pass <= 16; ++pass) EXPECT_TRUE(fadePass(frames[back + pass - 1], standard, 16, pass, false));
  // Resetting the display position takes a frame of its own while black.
  size_t in = back + 16;
  while (in < frames.size() && dacOf(frames[in]) == std::vector<pc::Rgb6>(64)) ++in;
  ASSERT_GE(frames.size(), in + 16);
  for (int pass = 1; pass <= 16; ++pass) EXPECT_TRUE(fadePass(frames[in + pass - 1], menu, 16, pass, true));

  const pc::FrameRecord& last = frames.back();
  EXPECT_EQ(last.startAddress, 0);
  EXPECT_EQ(last.presetRowScan, 0);
  EXPECT_EQ(last.panning, hw::PANNING_NONE_9_DOT);
  EXPECT_EQ(last.mapSegment, hw::SEGMENT_TEXT_WINDOW);
  EXPECT_TRUE(sameMemory(memoryOf(*passage.run.machine, hw::TEXT_WINDOW_BYTES), menuWindow(c.row)));
  EXPECT_EQ(passage.menuRowAfter, c.row);
  EXPECT_EQ(passage.fadeStepsAfter, 16);
  EXPECT_TRUE(passage.accumulatorsZero);
  EXPECT_TRUE(passage.run.machine->interruptsEnabled());
}

INSTANTIATE_TEST_SUITE_P(MenuEntries, DocumentPassage,
                         testing::Values(PassageCase{8, pc::Key::Enter}, PassageCase{9, pc::Key::Enter},
                                         PassageCase{10, pc::Key::Enter}, PassageCase{11, pc::Key::Enter},
                                         PassageCase{12, pc::Key::Enter}, PassageCase{9, pc::Key::KpEnter}));

TEST(DocumentPassage, TheExitEntryOpensNothing) {
  std::vector<uint8_t> after;
  ProgramRun run = test_support::runProcedure({}, [&] {
    showMenuAt(MENU_LAST_ROW);
    openDocument();
    after = memoryOf(*attachedMachine(), hw::TEXT_WINDOW_BYTES);
  });
  EXPECT_TRUE(sameMemory(after, menuWindow(MENU_LAST_ROW)));
  for (size_t k = 1; k < run.frames.size(); ++k) EXPECT_EQ(dacOf(run.frames[k]), palette(MENU_COLOURS));
}

}  // namespace
