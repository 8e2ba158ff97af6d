// The runtime's process and console services, on a headless machine: what the
// program's standard streams, the screen, the cursor and the exit status show.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "display/access.h"
#include "display/binding.h"
#include "display/runtime.h"
#include "machine/hardware.h"
#include "tests/support/program_run.h"

namespace {

using test_support::ProgramRun;
using test_support::RunOptions;

// Runs `entry` through the runtime's start-up on a fresh machine.
ProgramRun startOnMachine(int (*entry)(int, char**), const RunOptions& options = {}) {
  return test_support::runOnMachine(options, [entry](pc::Machine& machine) {
    attachMachine(&machine);
    int status = runtimeStartUp(entry, 0, nullptr);
    attachMachine(nullptr);
    return status;
  });
}

std::string screenRow(const pc::Machine& machine, int row) {
  std::string text;
  for (uint32_t column = 0; column < hw::SCREEN_COLUMNS; ++column)
    text += char(machine.displayMemory()[(row * hw::SCREEN_COLUMNS + column) * 2]);
  return text;
}

uint16_t cursorLocation(const pc::Machine& machine) {
  return uint16_t(machine.crtcRegister(hw::CRTC_CURSOR_LOCATION_HIGH) << 8 |
                  machine.crtcRegister(hw::CRTC_CURSOR_LOCATION_LOW));
}

uint16_t cursorCell(const pc::Machine& machine) {
  uint8_t column = machine.biosDataByte(hw::BDA_CURSOR_POSITIONS);
  uint8_t row = machine.biosDataByte(hw::BDA_CURSOR_POSITIONS + 1);
  return uint16_t(row * hw::SCREEN_COLUMNS + column);
}

// ---- exit --------------------------------------------------------------------

TEST(RuntimeExit, TheEntrysResultIsTheExitStatus) {
  for (int status : {0, 1, 7, 255}) {
    static int result;
    result = status;
    ProgramRun run = startOnMachine([](int, char**) { return result; });
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.machine->exitStatus(), status) << "ended through DOS";
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errorOutput, "");
  }
}

TEST(RuntimeExit, ExitProgramEndsAtOnce) {
  static bool ranOn;
  ranOn = false;
  ProgramRun run = startOnMachine([](int, char**) {
    printFormatted("before");
    exitProgram(1);
    ranOn = true;
    return 0;
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.machine->exitStatus(), 1);
  EXPECT_EQ(run.output, "before");
  EXPECT_FALSE(ranOn);
}

TEST(RuntimeExit, FatalErrorsEndWithStatus3AndTheirMessageOnStandardError) {
  struct Case {
    int (*entry)(int, char**);
    const char* message;
  };
  const Case cases[] = {
      {[](int, char**) -> int { throw std::runtime_error("lost"); }, "Abnormal program termination\r\n"},
      {[](int, char**) -> int { throw std::bad_alloc(); }, "Abnormal program termination\r\n"},
      {[](int, char**) -> int { fatalError(FatalError::AbnormalTermination); }, "Abnormal program termination\r\n"},
      {[](int, char**) -> int { fatalError(FatalError::DivideError); }, "Divide error\r\n"},
  };
  for (const Case& c : cases) {
    ProgramRun run = startOnMachine(c.entry);
    EXPECT_EQ(run.status, 3) << c.message;
    EXPECT_EQ(run.machine->exitStatus(), 3);
    EXPECT_EQ(run.errorOutput, c.message);
    EXPECT_EQ(run.output, "");
  }
}

TEST(RuntimeExit, AHostStopPassesThroughUntouched) {
  bool stopped = false;
  ProgramRun run = test_support::runProcedure({}, [&] {
    try {
      runtimeStartUp([](int, char**) -> int { throw pc::HostStop{}; }, 0, nullptr);
    } catch (const pc::HostStop&) {
      stopped = true;
    }
  });
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(run.machine->exitStatus().has_value());
  EXPECT_EQ(run.errorOutput, "");
}

TEST(RuntimeExit, PassesTheCommandLineToTheEntry) {
  static int seenArgc;
  static std::string seenFirst;
  ProgramRun run = test_support::runProcedure({}, [] {
    char first[] = "QUORVIEW";
    char second[] = "/x";
    char* argv[] = {first, second, nullptr};
    runtimeStartUp(
        [](int argc, char** argv) {
          seenArgc = argc;
          seenFirst = argv[1];
          return 0;
        },
        2, argv);
  });
  EXPECT_EQ(seenArgc, 2);
  EXPECT_EQ(seenFirst, "/x");
}

// ---- formatted output --------------------------------------------------------

TEST(PrintFormatted, FormatsAndWritesLineFeedsAsCarriageReturnLineFeed) {
  ProgramRun run = startOnMachine([](int, char**) {
    printFormatted("%s=%d\n%c%%\n\n", "x", 42, 'y');
    return 0;
  });
  EXPECT_EQ(run.output, "x=42\r\ny%\r\n\r\n");
}

TEST(PrintFormatted, ShowsOnTheMachinesScreenAtTheCursor) {
  static uint16_t cell;
  ProgramRun run = startOnMachine([](int, char**) {
    cell = uint16_t(attachedMachine()->biosDataByte(hw::BDA_CURSOR_POSITIONS + 1));
    printFormatted("QuorView Initializing...\n");
    return 0;
  });
  EXPECT_EQ(screenRow(*run.machine, cell).substr(0, 24), "QuorView Initializing...");
  EXPECT_EQ(run.machine->biosDataByte(hw::BDA_CURSOR_POSITIONS), 0) << "carriage return";
  EXPECT_EQ(run.machine->biosDataByte(hw::BDA_CURSOR_POSITIONS + 1), cell + 1) << "line feed";
}

TEST(PrintFormatted, LosesNothingOfALongText) {
  static std::string text;
  text.clear();
  for (int i = 0; i < 300; ++i) text += "abc\n";
  ProgramRun run = startOnMachine([](int, char**) {
    printFormatted("%s|", text.c_str());
    return 0;
  });
  std::string expected;
  for (int i = 0; i < 300; ++i) expected += "abc\r\n";
  EXPECT_EQ(run.output, expected + "|");
}

// ---- console -----------------------------------------------------------------

TEST(ClearScreen, BlanksInTheAttributeFoundUnderTheCursorAtStartUp) {
  test_support::RunOptions options;
  ProgramRun run = test_support::runOnMachine(options, [](pc::Machine& machine) {
    uint16_t cell = cursorCell(machine);
    machine.write(hw::SEGMENT_TEXT_MEMORY, uint16_t(cell * 2 + 1), 0x1E);
    attachMachine(&machine);
    int status = runtimeStartUp(
        [](int, char**) {
          // What the attribute is now does not matter: the start-up's does.
          uint16_t cell = cursorCell(*attachedMachine());
          pokeByte(hw::SEGMENT_TEXT_MEMORY, uint16_t(cell * 2 + 1), 0x4F);
          clearScreen();
          return 0;
        },
        0, nullptr);
    attachMachine(nullptr);
    return status;
  });
  const uint8_t* memory = run.machine->displayMemory();
  for (uint32_t cell = 0; cell < hw::SCREEN_COLUMNS * hw::SCREEN_ROWS; ++cell) {
    ASSERT_EQ(memory[cell * 2], 0x20) << "cell " << cell;
    ASSERT_EQ(memory[cell * 2 + 1], 0x1E) << "cell " << cell;
  }
  EXPECT_EQ(cursorLocation(*run.machine), 0) << "cursor home";
  EXPECT_EQ(cursorCell(*run.machine), 0);
}

TEST(SetCursorType, HidesAndRestoresTheCursor) {
  static uint8_t hiddenStart;
  static uint16_t hiddenShape;
  ProgramRun run = startOnMachine([](int, char**) {
    setCursorType(CursorType::None);
    hiddenStart = attachedMachine()->crtcRegister(hw::CRTC_CURSOR_START);
    hiddenShape = uint16_t(attachedMachine()->biosDataByte(hw::BDA_CURSOR_SHAPE + 1) << 8 |
                           attachedMachine()->biosDataByte(hw::BDA_CURSOR_SHAPE));
    setCursorType(CursorType::Normal);
    return 0;
  });
  EXPECT_EQ(hiddenShape, 0x2000);
  EXPECT_NE(hiddenStart & hw::CURSOR_START_DISABLE, 0);
  const pc::Machine& machine = *run.machine;
  EXPECT_EQ(machine.biosDataByte(hw::BDA_CURSOR_SHAPE + 1), 0x06);
  EXPECT_EQ(machine.biosDataByte(hw::BDA_CURSOR_SHAPE), 0x07);
  uint8_t start = machine.crtcRegister(hw::CRTC_CURSOR_START);
  EXPECT_EQ(start & hw::CURSOR_START_DISABLE, 0);
  EXPECT_LE(start & 0x1F, machine.crtcRegister(hw::CRTC_CURSOR_END) & 0x1F) << "a visible shape";
}

TEST(GotoXY, PlacesTheCursorCountingFromOneAndIgnoresPlacesOffTheScreen) {
  struct Case {
    int column, row;
    uint16_t cell;  // where the cursor ends after gotoXY(3, 4) and then this
  };
  const Case cases[] = {
      {1, 20, 19 * 80},  {1, 1, 0},  {80, 25, 24 * 80 + 79}, {0, 5, 3 * 80 + 2},
      {81, 1, 3 * 80 + 2}, {1, 0, 3 * 80 + 2}, {1, 26, 3 * 80 + 2}, {-1, -1, 3 * 80 + 2},
  };
  for (const Case& c : cases) {
    static Case current;
    current = c;
    ProgramRun run = startOnMachine([](int, char**) {
      gotoXY(3, 4);
      gotoXY(current.column, current.row);
      return 0;
    });
    EXPECT_EQ(cursorLocation(*run.machine), c.cell) << c.column << "," << c.row;
    EXPECT_EQ(cursorCell(*run.machine), c.cell) << c.column << "," << c.row;
  }
}

TEST(ReadKey, GivesPlainKeysAsTheirCodeAndExtendedKeysAsZeroThenTheScanCode) {
  static uint8_t keys[6];
  RunOptions options;
  options.keys = test_support::tap(pc::Key::Down, 3) + test_support::tap(pc::Key::Esc, 10) +
                 test_support::tap(pc::Key::KpUp, 20) + test_support::tap(pc::Key::Enter, 30);
  ProgramRun run = startOnMachine(
      [](int, char**) {
        for (uint8_t& key : keys) key = readKey();
        return 0;
      },
      options);
  EXPECT_EQ(run.status, 0);
  const uint8_t expected[] = {0x00, 0x50, 0x1B, 0x00, 0x48, 0x0D};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(keys[i], expected[i]) << "read " << i;
  EXPECT_EQ(run.output, "") << "no echo";
}

}  // namespace
