// The palette and its fades on a headless machine: what the DAC showed at the
// first displayed line of every frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/access.h"
#include "display/binding.h"
#include "display/palette.h"
#include "display/program_state.h"
#include "tests/display/ega_colours.h"
#include "tests/support/program_run.h"

namespace {

using test_support::ProgramRun;
using test_support::runProcedure;

constexpr uint8_t PROBE = 7;  // the entry the single-entry cases fade

pc::Rgb6 working(int entry) {
  return {workingPalette.red[entry], workingPalette.green[entry], workingPalette.blue[entry]};
}

bool accumulatorsAre(int16_t value) {
  for (int entry = 0; entry < PALETTE_ENTRIES; ++entry)
    if (fadeAccumulators.red[entry] != value || fadeAccumulators.green[entry] != value ||
        fadeAccumulators.blue[entry] != value)
      return false;
  return true;
}

// ---- the tables -------------------------------------------------------------

TEST(BuildPalettes, PutsTheEgaColoursIntoBothTables) {
  programState = {};
  fadeAccumulators.green[9] = 5;
  fadeSteps = 7;
  buildPalettes();

  struct Case {
    int entry;
    pc::Rgb6 colour;
  };
  for (const Case& c : {Case{0, {0, 0, 0}}, Case{1, {0, 0, 42}}, Case{4, {42, 0, 0}}, Case{5, {42, 0, 42}},
                        Case{7, {42, 42, 42}}, Case{20, {42, 21, 0}}, Case{56, {21, 21, 21}},
                        Case{57, {21, 21, 63}}, Case{62, {63, 63, 21}}, Case{63, {63, 63, 63}}})
    EXPECT_EQ(working(c.entry), c.colour) << "entry " << c.entry;
  for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
    EXPECT_EQ(working(entry), EGA_COLOURS[entry]) << "entry " << entry;
    EXPECT_EQ(referencePalette.red[entry], workingPalette.red[entry]);
    EXPECT_EQ(referencePalette.green[entry], workingPalette.green[entry]);
    EXPECT_EQ(referencePalette.blue[entry], workingPalette.blue[entry]);
  }
  EXPECT_EQ(fadeAccumulators.green[9], 5);
  EXPECT_EQ(fadeSteps, 7);
}

TEST(SetReferenceColour, StoresTheTripleAndNothingElse) {
  programState = {};
  buildPalettes();
  setReferenceColour(5, 21, 22, 23);
  EXPECT_EQ(referencePalette.red[5], 21);
  EXPECT_EQ(referencePalette.green[5], 22);
  EXPECT_EQ(referencePalette.blue[5], 23);
  EXPECT_EQ(working(5), EGA_COLOURS[5]);

  PaletteTable before = referencePalette;
  setReferenceColour(PALETTE_ENTRIES, 1, 2, 3);  // past the table: ignored
  setReferenceColour(255, 1, 2, 3);
  for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) EXPECT_EQ(referencePalette.red[entry], before.red[entry]);
}

// ---- one pass of one entry ---------------------------------------------------

TEST(FadeStep, AccumulatesAndStepsEachChannel) {
  struct Case {
    const char* what;
    uint8_t reference;
    int16_t steps;
    int16_t accumulatorBefore;
    uint8_t workingBefore;
    int8_t step;
    int16_t accumulatorAfter;
    uint8_t workingAfter;
  };
  const Case cases[] = {
      {"less than one step", 21, 32, 0, 0, +1, 21, 0},
      {"one step", 42, 32, 0, 0, +1, 10, 1},
      {"several steps in one pass", 63, 16, 15, 0, +1, 14, 4},
      {"fading out", 63, 16, 0, 63, -1, 15, 60},
      {"zero reference never moves", 0, 16, 0, 33, -1, 0, 33},
      {"working wraps below zero", 42, 32, 0, 0, -1, 10, 255},
      {"working wraps above 255", 42, 16, 0, 255, +1, 10, 1},
      {"reference read as signed", 0xC8, 16, 0, 9, +1, -56, 9},
      {"16-bit accumulator wraps", 63, 32767, 32760, 9, +1, -32713, 9},
  };
  for (const Case& c : cases) {
    programState = {};
    fadeSteps = c.steps;
    setReferenceColour(12, c.reference, c.reference, c.reference);
    workingPalette.red[12] = workingPalette.green[12] = workingPalette.blue[12] = c.workingBefore;
    fadeAccumulators.red[12] = fadeAccumulators.green[12] = fadeAccumulators.blue[12] = c.accumulatorBefore;
    fadeStep(12, c.step);
    for (int16_t accumulator : {fadeAccumulators.red[12], fadeAccumulators.green[12], fadeAccumulators.blue[12]})
      EXPECT_EQ(accumulator, c.accumulatorAfter) << c.what;
    for (uint8_t component : {workingPalette.red[12], workingPalette.green[12], workingPalette.blue[12]})
      EXPECT_EQ(component, c.workingAfter) << c.what;
    EXPECT_EQ(working(11), (pc::Rgb6{0, 0, 0})) << c.what;
  }
}

TEST(FadeStep, DoesNothingWithoutAStepCount) {
  for (int16_t steps : {int16_t(0), int16_t(-4)}) {
    programState = {};
    fadeSteps = steps;
    setReferenceColour(3, 42, 42, 42);
    fadeStep(3, +1);  // must return
    EXPECT_EQ(working(3), (pc::Rgb6{0, 0, 0}));
    EXPECT_TRUE(accumulatorsAre(0));
  }
}

// ---- the DAC load ------------------------------------------------------------

TEST(WriteWorkingPalette, LoadsAll64EntriesFromEntry0AfterTheRetrace) {
  programState = {};
  for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
    workingPalette.red[entry] = uint8_t(entry);
    workingPalette.green[entry] = uint8_t(63 - entry);
    workingPalette.blue[entry] = uint8_t(entry / 2);
  }
  bool interruptsAfter = true;
  ProgramRun run = runProcedure({}, [&] {
    disableInterrupts();
    writeWorkingPalette();
    interruptsAfter = attachedMachine()->interruptsEnabled();
  });
  ASSERT_GE(run.frames.size(), 2u);
  EXPECT_TRUE(run.frames[0].writes.empty()) << "the load belongs to the blanked part of the frame";
  for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) EXPECT_EQ(run.frames[1].dac[entry], working(entry));
  EXPECT_EQ(run.frames[1].dac[0], (pc::Rgb6{0, 63, 0}));
  EXPECT_FALSE(interruptsAfter) << "the load leaves the interrupt flag alone";
}

// ---- whole fades -------------------------------------------------------------

struct FadeRun {
  ProgramRun run;
  uint64_t returnFrame = 0;
  std::vector<bool> interruptsAtBoundary;
  bool interruptsAfter = false;
};

FadeRun runFade(bool in, bool interruptsAtCall = true) {
  FadeRun fade;
  test_support::RunOptions options;
  options.onFrame = [&fade](const pc::FrameRecord&, pc::Machine& machine) {
    fade.interruptsAtBoundary.push_back(machine.interruptsEnabled());
  };
  fade.run = runProcedure(options, [&] {
    if (!interruptsAtCall) disableInterrupts();
    in ? fadeIn() : fadeOut();
    fade.returnFrame = attachedMachine()->frameNumber();
    fade.interruptsAfter = attachedMachine()->interruptsEnabled();
  });
  return fade;
}

struct SequenceCase {
  uint8_t reference;
  int16_t steps;
  bool in;
  std::vector<uint8_t> values;  // as loaded after passes 1, 2, 3, ...
};

class FadeSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(FadeSequence, ShowsOnePassAFrame) {
  const SequenceCase& c = GetParam();
  ASSERT_EQ(c.values.size(), size_t(c.steps));
  programState = {};
  fadeSteps = c.steps;
  setReferenceColour(PROBE, c.reference, 0, c.reference);
  uint8_t start = c.in ? 0 : c.reference;
  workingPalette.red[PROBE] = workingPalette.blue[PROBE] = start;

  FadeRun fade = runFade(c.in);
  ASSERT_EQ(fade.run.frames.size(), size_t(c.steps) + 1);
  for (int pass = 1; pass <= c.steps; ++pass) {
    const pc::FrameRecord& frame = fade.run.frames[pass];
    uint8_t value = c.values[pass - 1];
    EXPECT_EQ(frame.dac[PROBE], (pc::Rgb6{value, 0, value})) << "frame " << pass;
    EXPECT_EQ(frame.dac[PROBE + 1], (pc::Rgb6{0, 0, 0})) << "an entry with a zero reference";
    EXPECT_TRUE(frame.writes.empty()) << "frame " << pass;
  }
  EXPECT_EQ(fade.returnFrame, uint64_t(c.steps - 1)) << "one waited retrace per pass";
  EXPECT_TRUE(accumulatorsAre(0));
  EXPECT_EQ(fadeSteps, c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    PaletteSteps, FadeSequence,
    testing::Values(
        SequenceCase{63, 32, false, {62, 60, 58, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38, 36, 34, 32,
                                     30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8,  6,  4,  2,  0}},
        SequenceCase{42, 32, false, {41, 40, 39, 37, 36, 35, 33, 32, 31, 29, 28, 27, 25, 24, 23, 21,
                                     20, 19, 18, 16, 15, 14, 12, 11, 10, 8,  7,  6,  4,  3,  2,  0}},
        SequenceCase{42, 32, true, {1,  2,  3,  5,  6,  7,  9,  10, 11, 13, 14, 15, 17, 18, 19, 21,
                                    22, 23, 24, 26, 27, 28, 30, 31, 32, 34, 35, 36, 38, 39, 40, 42}},
        SequenceCase{63, 16, true, {3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47, 51, 55, 59, 63}},
        SequenceCase{63, 16, false, {60, 56, 52, 48, 44, 40, 36, 32, 28, 24, 20, 16, 12, 8, 4, 0}}));

TEST(Fade, KeepsInterruptsDisabledThroughoutAndEnablesThemAtTheEnd) {
  for (bool enabledAtCall : {true, false}) {
    programState = {};
    buildPalettes();
    fadeSteps = 16;
    FadeRun fade = runFade(false, enabledAtCall);
    ASSERT_GE(fade.interruptsAtBoundary.size(), 15u);
    for (size_t boundary = 0; boundary < 15; ++boundary)
      EXPECT_FALSE(fade.interruptsAtBoundary[boundary]) << "after frame " << boundary;
    EXPECT_TRUE(fade.interruptsAfter);
  }
}

TEST(Fade, WithoutAStepCountMakesNoPassAndLoadsNothing) {
  for (int16_t steps : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
    for (bool in : {true, false}) {
      programState = {};
      buildPalettes();
      PaletteTable before = workingPalette;
      fadeSteps = steps;
      FadeRun fade = runFade(in, false);
      EXPECT_EQ(fade.returnFrame, 0u) << "no retrace waited for";
      EXPECT_TRUE(fade.interruptsAfter);
      ASSERT_EQ(fade.run.frames.size(), 2u);
      EXPECT_EQ(fade.run.frames[1].dac, fade.run.frames[0].dac) << "nothing loaded";
      for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) EXPECT_EQ(workingPalette.red[entry], before.red[entry]);
    }
  }
}

TEST(Fade, StartsFromWhereverTheWorkingPaletteIsAndWraps) {
  struct Case {
    bool in;
    uint8_t start;
    uint8_t end;
  };
  for (const Case& c : {Case{true, 250, 36}, Case{false, 10, 224}, Case{true, 21, 63}, Case{false, 63, 21}}) {
    programState = {};
    fadeSteps = 16;
    setReferenceColour(PROBE, 42, 42, 42);
    workingPalette.red[PROBE] = workingPalette.green[PROBE] = workingPalette.blue[PROBE] = c.start;
    runFade(c.in);
    EXPECT_EQ(working(PROBE), (pc::Rgb6{c.end, c.end, c.end})) << "from " << int(c.start);
    EXPECT_TRUE(accumulatorsAre(0));
  }
}

TEST(Fade, MovesByTheAccumulatedShareAndLeavesTheAccumulatorAsItFoundIt) {
  programState = {};
  fadeSteps = 16;
  setReferenceColour(PROBE, 42, 0, 0);
  fadeAccumulators.red[PROBE] = 5;
  FadeRun fade = runFade(true);
  for (int pass = 1; pass <= 16; ++pass)
    EXPECT_EQ(fade.run.frames[pass].dac[PROBE].r, (5 + pass * 42) / 16) << "pass " << pass;
  EXPECT_EQ(working(PROBE).r, 42);
  EXPECT_EQ(fadeAccumulators.red[PROBE], 5);
}

// The program's own round: out at 32, in at 32 with entries 4 and 5 changed
// while black, then out and in at 16, with no reset of the accumulators.
TEST(Fade, RoundTripsEndExactlyOnBlackAndOnTheReference) {
  programState = {};
  buildPalettes();
  std::vector<std::vector<pc::Rgb6>> dacAfterEachFade;
  std::vector<PaletteTable> workingAfterEachFade;
  std::vector<bool> accumulatorsZero;
  ProgramRun run = runProcedure({}, [&] {
    auto note = [&] {
      workingAfterEachFade.push_back(workingPalette);
      accumulatorsZero.push_back(accumulatorsAre(0));
      std::vector<pc::Rgb6> dac;
      for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) dac.push_back(attachedMachine()->dacEntry(uint8_t(entry)));
      dacAfterEachFade.push_back(dac);
    };
    fadeSteps = 32;
    fadeOut();
    note();
    setReferenceColour(4, 42, 42, 42);
    setReferenceColour(5, 21, 21, 21);
    fadeIn();
    note();
    fadeSteps = 16;
    fadeOut();
    note();
    fadeIn();
    note();
  });
  ASSERT_EQ(workingAfterEachFade.size(), 4u);
  for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
    pc::Rgb6 shown = entry == 4 ? pc::Rgb6{42, 42, 42} : entry == 5 ? pc::Rgb6{21, 21, 21} : EGA_COLOURS[entry];
    pc::Rgb6 expected[] = {{0, 0, 0}, shown, {0, 0, 0}, shown};
    for (int fade = 0; fade < 4; ++fade) {
      const PaletteTable& table = workingAfterEachFade[fade];
      EXPECT_EQ((pc::Rgb6{table.red[entry], table.green[entry], table.blue[entry]}), expected[fade])
          << "entry " << entry << " after fade " << fade;
      EXPECT_EQ(dacAfterEachFade[fade][entry], expected[fade]) << "entry " << entry << " after fade " << fade;
    }
  }
  for (bool zero : accumulatorsZero) EXPECT_TRUE(zero);
}

}  // namespace
