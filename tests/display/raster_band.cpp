// The selection band on a headless machine: which scan lines of which frame
// showed the bar colours in DAC entries 4 and 5, and where the beam was when
// the band operations returned.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/access.h"
#include "display/binding.h"
#include "display/raster.h"
#include "machine/hardware.h"
#include "tests/display/raster_probe.h"
#include "tests/support/program_run.h"

namespace {

using test_support::ProgramRun;
using test_support::runProcedure;
using raster_probe::barLines;
using raster_probe::lineRange;
using raster_probe::rgb;
using raster_probe::showMenuColours;
using raster_probe::writeDacEntry;

struct BeamPosition {
  uint64_t frame;
  uint32_t line;
  uint32_t dot;
};

BeamPosition beamNow() {
  uint64_t clock = attachedMachine()->clock();
  return {clock / hw::DOTS_PER_FRAME, uint32_t(clock % hw::DOTS_PER_FRAME / hw::DOTS_PER_LINE),
          uint32_t(clock % hw::DOTS_PER_LINE)};
}

TEST(RasterBar, ColoursTheSixteenLinesBelowItsArgumentAndNoOthers) {
  struct Case {
    uint16_t n;
    const char* what;
  };
  const Case cases[] = {
      {1, "the first allowed line"},           {15, "covering row 1 exactly"},
      {111, "covering the first entry's row"}, {191, "covering the last entry's row"},
      {152, "between two rows"},               {383, "ending on the last displayed line"},
  };
  for (const Case& c : cases) {
    BeamPosition returned{};
    ProgramRun run = runProcedure({}, [&] {
      showMenuColours();
      rasterBarNextFrame(c.n);
      returned = beamNow();
      waitRetraceStart();
      waitRetraceStart();
    });
    ASSERT_GT(run.frames.size(), returned.frame + 1) << c.what;
    const pc::FrameRecord& frame = run.frames[returned.frame];
    EXPECT_EQ(barLines(frame), lineRange(c.n + 1u, c.n + 16u)) << c.what;
    for (const pc::DacWrite& write : frame.writes)
      EXPECT_TRUE(write.entry == 4 || write.entry == 5) << c.what << ": entry " << int(write.entry);

    // Back just after the end of line n + 16, in its blanking.
    EXPECT_EQ(returned.line, c.n + 16u) << c.what;
    EXPECT_GE(returned.dot, hw::DISPLAYED_DOTS) << c.what;

    const pc::FrameRecord& after = run.frames[returned.frame + 1];
    EXPECT_TRUE(barLines(after).empty()) << c.what;
    EXPECT_TRUE(after.writes.empty()) << c.what;
  }
}

TEST(RasterBar, LeavesTheMenuColoursInTheDac) {
  ProgramRun run = runProcedure({}, [] {
    writeDacEntry(4, {1, 2, 3});
    writeDacEntry(5, {4, 5, 6});
    rasterBarNextFrame(120);
  });
  EXPECT_EQ(run.machine->dacEntry(4), rgb(MENU_COLOURS.entry4));
  EXPECT_EQ(run.machine->dacEntry(5), rgb(MENU_COLOURS.entry5));
  EXPECT_EQ(run.machine->dacEntry(6), run.frames.front().dac[6]);
}

TEST(RasterBar, ThisFrameAfterARetraceStartPlacesTheBandAsNextFrameDoes) {
  for (uint16_t n : {uint16_t(1), uint16_t(113), uint16_t(191)}) {
    uint64_t nextFrame = 0, thisFrame = 0;
    ProgramRun viaNext = runProcedure({}, [&] {
      showMenuColours();
      rasterBarNextFrame(n);
      nextFrame = beamNow().frame;
      waitRetraceStart();
    });
    ProgramRun viaThis = runProcedure({}, [&] {
      showMenuColours();
      waitRetraceStart();
      rasterBarThisFrame(n);
      thisFrame = beamNow().frame;
      waitRetraceStart();
    });
    ASSERT_EQ(thisFrame, nextFrame) << "n = " << n;
    const std::vector<pc::DacWrite>& a = viaNext.frames[nextFrame].writes;
    const std::vector<pc::DacWrite>& b = viaThis.frames[thisFrame].writes;
    ASSERT_EQ(a.size(), b.size()) << "n = " << n;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].line, b[i].line) << "n = " << n;
      EXPECT_EQ(a[i].entry, b[i].entry) << "n = " << n;
      EXPECT_EQ(a[i].value, b[i].value) << "n = " << n;
    }
  }
}

// Called once a frame, as a glide does, each band lands in the very next frame.
TEST(RasterBar, BandsInSuccessionTakeOneFrameEach) {
  uint64_t first = 0;
  ProgramRun run = runProcedure({}, [&] {
    showMenuColours();
    rasterBarNextFrame(100);
    first = beamNow().frame;
    for (uint16_t n = 101; n < 104; ++n) rasterBarNextFrame(n);
    waitRetraceStart();
  });
  for (uint16_t k = 0; k < 4; ++k)
    EXPECT_EQ(barLines(run.frames[first + k]), lineRange(101u + k, 116u + k)) << "band " << k;
}

}  // namespace
