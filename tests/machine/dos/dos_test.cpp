// The stand-in DOS: the boot screen and the prompt, its services (INT 21h)
// and the multiplex interrupt (INT 2Fh).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/hardware.h"
#include "machine/machine.h"
#include "tests/machine/services.h"

namespace {

using services::B800;
using services::Services;

// ---- boot ------------------------------------------------------------------

TEST_F(Services, BootLeavesAPromptWithTheCommandAndTheCursorBelow) {
  boot({}, "QUORVIEW /MONO");
  EXPECT_EQ(screenRow(0), "");
  EXPECT_EQ(screenRow(1), "C:\\QUORLE>QUORVIEW /MONO");
  EXPECT_EQ(screenRow(2), "");
  // The CRTC counts the cursor in character cells, so row 2, column 0 is 160. The BIOS data area
  // must agree in its own form, row in the high byte and column in the low.
  EXPECT_EQ(crtcCursor(), 2 * 80);
  EXPECT_EQ(bdaWord(hw::BDA_CURSOR_POSITIONS), 0x0200);
  EXPECT_TRUE(machine->interruptsEnabled());
  EXPECT_EQ(machine->clock(), 0u);
  EXPECT_EQ(machine->frameNumber(), 0u);
  EXPECT_FALSE(machine->exitStatus());
  EXPECT_EQ(out, "");  // the prompt is the machine's, not the program's output
}

TEST_F(Services, BootingAgainStartsAfreshAndKeepsTheHostsConnections) {
  const pc::Picture* picture = &machine->picture();
  // An exit status and a finished frame give the second boot something to clear.
  dos(0x4C05);
  machine->runToFrameEnd();
  machine->boot("AGAIN");
  EXPECT_FALSE(machine->exitStatus());
  EXPECT_EQ(machine->clock(), 0u);
  EXPECT_EQ(screenRow(1), "C:\\QUORLE>AGAIN");
  EXPECT_EQ(&machine->picture(), picture);
  // Printing after the second boot shows that the output sink is still attached.
  dos(0x0200, 0, 0, '!');
  EXPECT_EQ(out, "!");
}

TEST_F(Services, TheDosPromptIsPrintedAtTheCursor) {
  // The x moves the cursor to column 1. The prompt starts there without a new line, and its ten
  // characters leave the cursor at column 11.
  dos(0x0200, 0, 0, 'x');
  machine->showDosPrompt();
  EXPECT_EQ(screenRow(2), "xC:\\QUORLE>");
  EXPECT_EQ(crtcCursor(), 2 * 80 + 11);
  EXPECT_EQ(out, "x");
}

// ---- DOS ---------------------------------------------------------------------

TEST_F(Services, DosVersionFromTheProfile) {
  // AL is the major version and AH the minor one, so 0x1606 reads as 6.22.
  EXPECT_EQ(dos(0x3000).ax, 0x1606);
  boot({.dosVersionAx = 0x0005});
  EXPECT_EQ(dos(0x3000).ax, 0x0005);
}

TEST_F(Services, SetDateTakesValidDatesAndRefusesTheRestLeavingTheDateAlone) {
  ASSERT_EQ(dos(0x2B00, 0, 1996, 0x021D).al(), 0x00);  // 29 February 1996
  struct Case {
    uint16_t year;
    uint8_t month, day;
  };
  // These step outside the years 1980 to 2099, the months, and the length of the given month. The
  // last row is the DESQview check's CX and DX, read as the year 17477.
  const Case refused[] = {{1979, 12, 31}, {2100, 1, 1}, {1995, 0, 1}, {1995, 13, 1},
                          {1995, 4, 31},  {1995, 2, 29}, {1995, 1, 0}, {0x4445, 0x53, 0x51}};
  for (const Case& c : refused) {
    EXPECT_EQ(dos(0x2B00, 0, c.year, uint16_t(c.month << 8 | c.day)).al(), 0xFF) << c.year;
    pc::Registers date = dos(0x2A00);
    EXPECT_EQ(date.cx, 1996);
    EXPECT_EQ(date.dx, 0x021D);
  }
  EXPECT_EQ(dos(0x2A00).al(), 4);  // a Thursday
  EXPECT_EQ(dos(0x2B00, 0, 2099, 0x0C1F).al(), 0x00);
  EXPECT_EQ(dos(0x2A00).cx, 2099);
}

TEST_F(Services, TheDesqviewCheckIsARefusedDateUnlessTheProfileSaysOtherwise) {
  EXPECT_EQ(dos(0x2B01, 0, 0x4445, 0x5351).al(), 0xFF);
  boot({.desqview = true});
  pc::Registers before = dos(0x2A00);
  // The check shares its function number with Set Date, so the date is compared before and after
  // to show that answering it sets nothing.
  EXPECT_NE(dos(0x2B01, 0, 0x4445, 0x5351).al(), 0xFF);
  pc::Registers after = dos(0x2A00);
  EXPECT_EQ(after.cx, before.cx);
  EXPECT_EQ(after.dx, before.dx);
  EXPECT_EQ(dos(0x2B00, 0, 0x4445, 0x5351).al(), 0xFF);  // only the check itself answers
}

TEST_F(Services, GetVectorOfTheMultiplexInterrupt) {
  pc::Registers set = dos(0x352F);
  // Segment and offset are joined so that one comparison rejects only a vector with both halves
  // zero.
  EXPECT_NE(uint32_t(set.es) << 16 | set.bx, 0u);
  boot({.multiplexVectorSet = false});
  pc::Registers null = dos(0x352F);
  EXPECT_EQ(null.es, 0);
  EXPECT_EQ(null.bx, 0);
  pc::Registers other = dos(0x3521);
  EXPECT_NE(uint32_t(other.es) << 16 | other.bx, 0u);
}

TEST_F(Services, TheWindowsCheckAnswersFromTheProfile) {
  // AX coming back unchanged means that no Windows answered. In 0x0A03 the major version 3 is in
  // AL and the minor 10 in AH.
  EXPECT_EQ(call(hw::INT_MULTIPLEX, {.ax = 0x1600}).ax, 0x1600);
  boot({.windowsAx = 0x0A03});
  EXPECT_EQ(call(hw::INT_MULTIPLEX, {.ax = 0x1600}).ax, 0x0A03);
  EXPECT_EQ(call(hw::INT_MULTIPLEX, {.ax = 0x4300}).ax, 0x4300);
}

TEST_F(Services, ExitRecordsTheStatus) {
  EXPECT_FALSE(machine->exitStatus());
  dos(0x4C03);
  EXPECT_EQ(machine->exitStatus(), 3);
}

TEST_F(Services, ConsoleOutputGoesToTheSinkByteForByteAndToTheScreen) {
  // Moves the cursor to row 5, clear of the boot prompt.
  video(0x0200, 0, 0, 0x0500);
  dos(0x0200, 0, 0, 'H');
  EXPECT_EQ(dos(0x0600, 0, 0, 'i').al(), 'i');
  putString(0x2000, 0x0100, "!\r\nnext$ignored");
  dos(0x0900, 0, 0, 0x0100, 0x2000);
  // The length is given because the text holds a zero byte, which handle writes pass on like any
  // other.
  putString(0x2000, 0x0200, std::string("ab\0\xE9", 4));
  pc::Registers written = dos(0x4000, 1, 4, 0x0200, 0x2000);
  EXPECT_EQ(written.ax, 4);
  EXPECT_EQ(out, std::string("Hi!\r\nnextab\0\xE9", 13));
  EXPECT_EQ(err, "");
  EXPECT_EQ(screenRow(5), "Hi!");
  EXPECT_EQ(screenRow(6).substr(0, 6), "nextab");

  // Handle 2 has its own sink but shares the screen. The four bytes before it filled columns 4 to
  // 7, so this text starts at column 8.
  putString(0x2000, 0x0300, "oops");
  EXPECT_EQ(dos(0x4000, 2, 4, 0x0300, 0x2000).ax, 4);
  EXPECT_EQ(err, "oops");
  EXPECT_EQ(screenRow(6).substr(8), "oops");
  // A failed write returns the error code 6 in AX instead of a count, and no sink receives the
  // text.
  EXPECT_EQ(dos(0x4000, 5, 4, 0x0300, 0x2000).ax, 6);  // not an open handle
  EXPECT_EQ(err, "oops");
}

}  // namespace
