// The whole program from start to a normal end, frame by frame: the start-up's
// fades, the menu as first shown, the shutdown and what it leaves for DOS.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "content/screens.h"
#include "display/palette.h"
#include "display/program_state.h"
#include "flow/main_sequence.h"
#include "host/capture/trace.h"
#include "machine/hardware.h"
#include "tests/flow/screens_expected.h"
#include "tests/support/program_run.h"

namespace {

using namespace flow_expected;
using test_support::ProgramRun;
using test_support::RunOptions;

constexpr uint64_t MENU_SNAPSHOT_FRAME = 90;
constexpr uint64_t ESC_FRAME = 100;

struct NormalRun {
  ProgramRun run;
  std::vector<uint8_t> menuMemory;  // the window while the menu is shown
};

NormalRun runToNormalEnd(const std::vector<std::string>& arguments = {}) {
  NormalRun normal;
  RunOptions options;
  options.arguments = arguments;
  options.keys = test_support::tap(pc::Key::Esc, ESC_FRAME);
  options.onFrame = [&normal](const pc::FrameRecord& frame, pc::Machine& machine) {
    if (frame.number == MENU_SNAPSHOT_FRAME) normal.menuMemory = memoryOf(machine, hw::TEXT_WINDOW_BYTES);
  };
  normal.run = test_support::runProgramWith(options);
  return normal;
}

// The first frame at or after `from` where entry 63 shows `value` right after
// a frame where it showed `before`.
std::optional<size_t> findStep(const std::vector<pc::FrameRecord>& frames, size_t from, uint8_t before,
                               uint8_t value) {
  for (size_t k = std::max<size_t>(from, 1); k < frames.size(); ++k)
    if (frames[k - 1].dac[63].r == before && frames[k].dac[63].r == value) return k;
  return std::nullopt;
}

bool cursorHidden(const pc::FrameRecord& frame) {
  return (frame.cursor.startRegister & hw::CURSOR_START_DISABLE) != 0;
}

class NormalEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() { normal_ = new NormalRun(runToNormalEnd()); }
  static void TearDownTestSuite() {
    delete normal_;
    normal_ = nullptr;
  }
  static const ProgramRun& run() { return normal_->run; }
  static const std::vector<pc::FrameRecord>& frames() { return normal_->run.frames; }

  static NormalRun* normal_;
};
NormalRun* NormalEnd::normal_ = nullptr;

TEST_F(NormalEnd, AnnouncesItselfAndEndsWithStatus0) {
  ASSERT_EQ(run().end, ProgramRun::End::Exit);
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(run().machine->exitStatus(), 0);
  EXPECT_EQ(run().output, "QuorView Initializing...\r\n");
  EXPECT_EQ(run().errorOutput, "");
}

TEST_F(NormalEnd, DimsTheDosScreenOver32Frames) {
  const std::vector<pc::Rgb6> ega = palette(STANDARD_COLOURS);
  ASSERT_GT(frames().size(), 40u);
  EXPECT_EQ(dacOf(frames()[0]), ega) << "the DOS screen as the program found it";
  // The last pass's black is replaced by the mode set's colours before the next
  // frame begins; the screen is off by then, and stays off until the program
  // has loaded black again.
  for (int pass = 1; pass < 32; ++pass) {
    EXPECT_TRUE(fadePass(frames()[pass], ega, 32, pass, false));
    EXPECT_EQ(frames()[pass].mapSegment, hw::SEGMENT_TEXT_MEMORY);
    EXPECT_TRUE(frames()[pass].writes.empty());
  }
}

TEST_F(NormalEnd, FadesTheMenuInOver32FramesInTheMenuColours) {
  std::optional<size_t> first = findStep(frames(), 32, 0, 1);
  ASSERT_TRUE(first) << "no fade in after the start-up's fade out";
  const std::vector<pc::Rgb6> menu = palette(MENU_COLOURS);
  const pc::FrameRecord& black = frames()[*first - 1];
  EXPECT_EQ(dacOf(black), std::vector<pc::Rgb6>(64)) << "black before the menu fades in";
  for (int pass = 1; pass <= 32; ++pass) {
    const pc::FrameRecord& frame = frames()[*first + pass - 1];
    EXPECT_TRUE(fadePass(frame, menu, 32, pass, true));
    EXPECT_EQ(frame.mapSegment, hw::SEGMENT_TEXT_WINDOW);
    EXPECT_EQ(frame.startAddress, 0);
    EXPECT_TRUE(cursorHidden(frame));
  }
  EXPECT_LT(*first + 31, MENU_SNAPSHOT_FRAME);
  EXPECT_EQ(dacOf(frames()[MENU_SNAPSHOT_FRAME]), menu);
}

TEST_F(NormalEnd, ShowsTheMenuWithTheFirstEntryHighlightedAndDescribed) {
  const std::vector<uint8_t>& memory = normal_->menuMemory;
  ASSERT_EQ(memory.size(), hw::TEXT_WINDOW_BYTES);
  EXPECT_TRUE(sameMemory(memory, menuWindow(MENU_FIRST_ROW)));
  for (int column = 0; column < 80; ++column)
    EXPECT_EQ(memory[DESCRIPTION_ROW * 160 + column * 2 + 1], 0x07) << "the description in light grey on black";
}

TEST_F(NormalEnd, FadesOutTheMenuAndInTheFarewellScreenOver32FramesEach) {
  std::optional<size_t> out = findStep(frames(), ESC_FRAME, 63, 62);
  ASSERT_TRUE(out) << "no fade out after Esc";
  const std::vector<pc::Rgb6> menu = palette(MENU_COLOURS);
  for (int pass = 1; pass < 32; ++pass) {
    EXPECT_TRUE(fadePass(frames()[*out + pass - 1], menu, 32, pass, false));
    EXPECT_EQ(frames()[*out + pass - 1].mapSegment, hw::SEGMENT_TEXT_WINDOW);
  }

  std::optional<size_t> in = findStep(frames(), *out + 31, 0, 1);
  ASSERT_TRUE(in) << "no fade in of the farewell screen";
  const std::vector<pc::Rgb6> ega = palette(STANDARD_COLOURS);
  for (int pass = 1; pass <= 32; ++pass) {
    const pc::FrameRecord& frame = frames()[*in + pass - 1];
    EXPECT_TRUE(fadePass(frame, ega, 32, pass, true));
    EXPECT_EQ(frame.mapSegment, hw::SEGMENT_TEXT_MEMORY);
  }
  EXPECT_EQ(*in + 32, frames().size()) << "the program ends in the frame that loads the last pass";
}

TEST_F(NormalEnd, LeavesTheFarewellScreenAndTheNormalCursorForDos) {
  const pc::Machine& machine = *run().machine;
  const pc::FrameRecord& last = frames().back();
  EXPECT_EQ(machine.graphicsRegister(hw::GRAPHICS_MISCELLANEOUS), hw::GRAPHICS_MISC_MODE_3);
  EXPECT_EQ(last.mapSegment, hw::SEGMENT_TEXT_MEMORY);
  EXPECT_EQ(last.startAddress, 0);
  EXPECT_EQ(last.presetRowScan, 0);
  EXPECT_TRUE(sameMemory(memoryOf(machine, hw::TEXT_MEMORY_BYTES), farewellMemory()));
  EXPECT_EQ(last.cursor.memoryRow, 19);
  EXPECT_EQ(last.cursor.memoryColumn, 0);
  EXPECT_FALSE(cursorHidden(last));
  EXPECT_EQ(machine.biosDataByte(hw::BDA_CURSOR_SHAPE + 1), 0x06);
  EXPECT_EQ(machine.biosDataByte(hw::BDA_CURSOR_SHAPE), 0x07);
  EXPECT_EQ(dacOf(last), palette(STANDARD_COLOURS)) << "the EGA colours in DAC 0..63";
  for (int entry = 0; entry < 64; ++entry) EXPECT_EQ(machine.dacEntry(uint8_t(entry)), EGA_COLOURS[entry]);
  EXPECT_TRUE(machine.interruptsEnabled());
}

bool sameFrame(const pc::FrameRecord& a, const pc::FrameRecord& b) {
  if (a.writes.size() != b.writes.size()) return false;
  for (size_t i = 0; i < a.writes.size(); ++i)
    if (a.writes[i].line != b.writes[i].line || a.writes[i].entry != b.writes[i].entry ||
        a.writes[i].value != b.writes[i].value)
      return false;
  return a.number == b.number && a.mapSegment == b.mapSegment && a.startAddress == b.startAddress &&
         a.presetRowScan == b.presetRowScan && a.panning == b.panning && a.cursor.memoryRow == b.cursor.memoryRow &&
         a.cursor.memoryColumn == b.cursor.memoryColumn && a.cursor.startRegister == b.cursor.startRegister &&
         a.cursor.endRegister == b.cursor.endRegister && a.dac == b.dac;
}

TEST_F(NormalEnd, CommandLineArgumentsHaveNoEffect) {
  NormalRun withArguments = runToNormalEnd({"/?", "-h", "--frames", "3", "DOC1.TXT"});
  const ProgramRun& other = withArguments.run;
  EXPECT_EQ(other.status, run().status);
  EXPECT_EQ(other.output, run().output);
  ASSERT_EQ(other.frames.size(), frames().size());
  for (size_t k = 0; k < frames().size(); ++k) ASSERT_TRUE(sameFrame(other.frames[k], frames()[k])) << "frame " << k;
  EXPECT_EQ(withArguments.menuMemory, normal_->menuMemory);
  EXPECT_EQ(memoryOf(*other.machine, hw::TEXT_MEMORY_BYTES), memoryOf(*run().machine, hw::TEXT_MEMORY_BYTES));
}

TEST(MainSequenceState, StartsFromZeroedStateEveryRun) {
  // Whatever an earlier run or test left behind, a run starts as a fresh process.
  menuRow = 12;
  fadeSteps = 3;
  NormalRun second = runToNormalEnd();
  EXPECT_EQ(second.run.status, 0);
  EXPECT_TRUE(sameMemory(second.menuMemory, menuWindow(MENU_FIRST_ROW)));
  EXPECT_EQ(fadeSteps, 32) << "the shutdown's";
}

// A run as the recorder's trace writes it, the rows included, and how it ended.
struct TracedRun {
  std::vector<std::string> lines;
  std::string output;
  std::optional<int> status;
};

TracedRun traceRun(const std::vector<test_support::KeyEvent>& keys, uint64_t frameLimit) {
  TracedRun traced;
  capture::TraceFormatter formatter;
  RunOptions options;
  options.keys = keys;
  options.frameLimit = frameLimit;
  options.onFrame = [&](const pc::FrameRecord& frame, pc::Machine&) {
    traced.lines.push_back(formatter.frameLine(frame, true));
  };
  ProgramRun run = test_support::runProgramWith(options);
  traced.output = run.output;
  traced.status = run.status;
  return traced;
}

bool accumulatorsAtZero() {
  for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
    if (fadeAccumulators.red[entry] || fadeAccumulators.green[entry] || fadeAccumulators.blue[entry]) return false;
  return true;
}

// The web page runs the program again in the same process. A run stopped part
// way through a fade leaves its accumulators part way, which the program
// itself never resets: the next run on another machine must still start as a
// fresh process would, and show exactly what the run before it showed.
TEST(MainSequenceState, ARunAfterOneStoppedPartWayThroughAFadeShowsWhatTheFirstShowed) {
  using pc::Key;
  using test_support::tap;
  const std::vector<test_support::KeyEvent> journey =
      tap(Key::Down, 100) + tap(Key::Enter, 130) +
      std::vector<test_support::KeyEvent>{{220, Key::KpDown, true}, {300, Key::KpDown, false}} +
      tap(Key::Esc, 360) + tap(Key::Esc, 480);
  struct Stop {
    const char* what;
    uint64_t frames;
  };
  const Stop stops[] = {{"in the start-up's fade out", 20}, {"in the fade into the document", 150}};
  std::vector<TracedRun> whole;
  for (const Stop& stop : stops) {
    traceRun(journey, stop.frames);
    ASSERT_FALSE(accumulatorsAtZero()) << "a run stopped " << stop.what << " leaves the fades part way";
    whole.push_back(traceRun(journey, 20'000));
  }
  ASSERT_EQ(whole[0].status, 0);
  EXPECT_EQ(whole[1].status, whole[0].status);
  EXPECT_EQ(whole[1].output, whole[0].output);
  ASSERT_EQ(whole[1].lines.size(), whole[0].lines.size());
  for (size_t frame = 0; frame < whole[0].lines.size(); ++frame)
    ASSERT_EQ(whole[1].lines[frame], whole[0].lines[frame]) << "frame " << frame;
}

}  // namespace
