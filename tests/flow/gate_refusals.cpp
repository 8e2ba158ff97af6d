// The environment gate, through the whole program on machines that answer the
// checks differently: the refusal's message, status 1, and a display untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "display/binding.h"
#include "display/runtime.h"
#include "flow/gate.h"
#include "host/capture/machine_profile.h"
#include "machine/hardware.h"
#include "tests/support/program_run.h"

namespace {

using test_support::ProgramRun;
using test_support::RunOptions;

const std::string INITIALIZING = "QuorView Initializing...\r\n";
const std::string NO_DISPLAY_SERVICE =
    "Cannot determine video system.  This viewer\r\nrequires a color VGA.  Sorry.\r\n";
const std::string NO_COLOUR_VGA = "Color VGA not detected, but required.\r\n";
const std::string WINDOWS = "Sorry, QuorView will not run under Windows.\r\n";
const std::string OS2 = "Sorry, QuorView will not run under OS/2.\r\n";
const std::string DESQVIEW = "Sorry, QuorView will not run under DesqView.\r\n";

pc::MachineProfile profile(const char* list) {
  std::string error;
  std::optional<pc::MachineProfile> parsed = pc::parseMachineProfile(list, &error);
  EXPECT_TRUE(parsed) << list << ": " << error;
  return parsed.value_or(pc::MachineProfile{});
}

// The machine as it would be had the program only written `text` to standard
// output: what a refusal may leave behind.
ProgramRun onlyWritten(const pc::MachineProfile& machineProfile, const std::string& text) {
  RunOptions options;
  options.profile = machineProfile;
  return test_support::runProcedure(options, [&text] {
    for (char c : text) {
      pc::Registers regs;
      regs.ax = 0x0200;
      regs.dx = uint8_t(c);
      callInterrupt(hw::INT_DOS, regs);
    }
  });
}

void expectSameDisplay(const pc::Machine& actual, const pc::Machine& expected) {
  EXPECT_EQ(std::memcmp(actual.displayMemory(), expected.displayMemory(), hw::DISPLAY_MEMORY_BYTES), 0)
      << "text memory";
  for (uint8_t index = 0; index < hw::CRTC_REGISTER_COUNT; ++index)
    EXPECT_EQ(actual.crtcRegister(index), expected.crtcRegister(index)) << "CRTC " << int(index);
  for (uint8_t index = 0; index < hw::GRAPHICS_REGISTER_COUNT; ++index)
    EXPECT_EQ(actual.graphicsRegister(index), expected.graphicsRegister(index)) << "graphics " << int(index);
  for (uint8_t index = 0; index < hw::ATTRIBUTE_REGISTER_COUNT; ++index)
    EXPECT_EQ(actual.attributeRegister(index), expected.attributeRegister(index)) << "attribute " << int(index);
  for (int entry = 0; entry < 256; ++entry)
    EXPECT_EQ(actual.dacEntry(uint8_t(entry)), expected.dacEntry(uint8_t(entry))) << "DAC " << entry;
}

struct RefusalCase {
  const char* machine;  // as quorview-capture --machine takes it
  std::string message;
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, WritesItsMessageEndsWithStatus1AndLeavesTheDisplayAlone) {
  const RefusalCase& c = GetParam();
  RunOptions options;
  options.profile = profile(c.machine);
  ProgramRun run = test_support::runProgramWith(options);
  ASSERT_EQ(run.end, ProgramRun::End::Exit);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.machine->exitStatus(), 1);
  EXPECT_EQ(run.output, INITIALIZING + c.message);
  EXPECT_EQ(run.errorOutput, "");

  ProgramRun reference = onlyWritten(options.profile, INITIALIZING + c.message);
  expectSameDisplay(*run.machine, *reference.machine);
  ASSERT_EQ(run.frames.size(), reference.frames.size()) << "no time taken beyond the writes";
  for (const pc::FrameRecord& frame : run.frames) {
    EXPECT_EQ(frame.dac, run.frames[0].dac);
    EXPECT_TRUE(frame.writes.empty());
    EXPECT_EQ(frame.mapSegment, hw::SEGMENT_TEXT_MEMORY);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EnvironmentGate, Refusal,
    testing::Values(
        // No display combination service: the host checks are never made.
        RefusalCase{"dcc=none", NO_DISPLAY_SERVICE},
        RefusalCase{"dcc=none,winax=0003,desqview=1,dosax=0014", NO_DISPLAY_SERVICE},
        // Only a VGA with a colour monitor passes.
        RefusalCase{"dcc=07", NO_COLOUR_VGA}, RefusalCase{"dcc=0B", NO_COLOUR_VGA},
        RefusalCase{"dcc=0C", NO_COLOUR_VGA}, RefusalCase{"dcc=04", NO_COLOUR_VGA},
        RefusalCase{"dcc=00", NO_COLOUR_VGA}, RefusalCase{"dcc=FF", NO_COLOUR_VGA},
        RefusalCase{"dcc=07,winax=0003", NO_COLOUR_VGA},
        // OS/2: a major version of 10 or more, with the minor below 80h.
        RefusalCase{"dosax=000A", OS2}, RefusalCase{"dosax=0014", OS2}, RefusalCase{"dosax=1E14", OS2},
        RefusalCase{"dosax=7FFF", OS2}, RefusalCase{"dosax=0080", OS2},
        // Windows in enhanced mode: AL of 2 or more, with AH below 80h.
        RefusalCase{"winax=0003", WINDOWS}, RefusalCase{"winax=0A03", WINDOWS},
        RefusalCase{"winax=0002", WINDOWS}, RefusalCase{"winax=0004", WINDOWS},
        RefusalCase{"winax=0080", WINDOWS}, RefusalCase{"winax=00FF", WINDOWS},
        RefusalCase{"winax=7F09", WINDOWS},
        RefusalCase{"desqview=1", DESQVIEW},
        // Several at once: only the first of Windows, OS/2, DesqView is named.
        RefusalCase{"winax=0003,desqview=1", WINDOWS}, RefusalCase{"winax=0003,dosax=0014", WINDOWS},
        RefusalCase{"dosax=0014,desqview=1", OS2},
        RefusalCase{"winax=0003,dosax=0014,desqview=1", WINDOWS},
        RefusalCase{"int2f=null,winax=0003,dosax=000A", OS2}));

class Admission : public testing::TestWithParam<const char*> {};

TEST_P(Admission, LetsTheProgramRunToItsNormalEnd) {
  RunOptions options;
  options.profile = profile(GetParam());
  options.keys = test_support::tap(pc::Key::Esc, 100);
  ProgramRun run = test_support::runProgramWith(options);
  ASSERT_EQ(run.end, ProgramRun::End::Exit);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, INITIALIZING);
}

INSTANTIATE_TEST_SUITE_P(
    EnvironmentGate, Admission,
    testing::Values("dcc=08",
                    // DOS 5.00, 6.22 and 9.x; with AH at 80h or above the remainder is 0 or negative.
                    "dosax=0005", "dosax=1606", "dosax=0009", "dosax=800A", "dosax=FF14", "dosax=8000",
                    "dosax=0000",
                    // No Windows, Windows/386 2.x, and replies with AH at 80h or above.
                    "winax=0000", "winax=0001", "winax=0101", "winax=8003", "winax=FFFF", "winax=80FF",
                    // No multiplex handler: Windows is not asked, whatever it would say.
                    "int2f=null,winax=0003", "int2f=null,winax=00FF"));

TEST(HostChecks, LeaveTheDateAloneUnderPlainDos) {
  auto date = [] {
    pc::Registers regs;
    regs.ax = 0x2A00;
    callInterrupt(hw::INT_DOS, regs);
    return std::pair{regs.cx, regs.dx};
  };
  std::pair<uint16_t, uint16_t> before, after;
  ProgramRun run = test_support::runProcedure({}, [&] {
    before = date();
    checkHostEnvironment();
    after = date();
  });
  EXPECT_EQ(after, before);
  EXPECT_EQ(run.output, "") << "nothing refused";
}

}  // namespace
