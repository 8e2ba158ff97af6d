// The shown screen and the decoded window as text: code page 437 as UTF-8,
// one line a row, the blanks at a row's end cut.
#include "machine/vga/screen_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "machine/hardware.h"
#include "machine/machine.h"
#include "tests/machine/machine_probe.h"

namespace {

using namespace probe;

constexpr uint16_t A000 = hw::SEGMENT_TEXT_WINDOW;
constexpr uint16_t B800 = hw::SEGMENT_TEXT_MEMORY;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "every line ends with a line feed";
  return lines;
}

class ScreenText : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.boot("");
    fillScreen(machine, ' ', 0x07);
  }
  void put(uint16_t segment, uint32_t cell, std::string_view characters) {
    for (size_t i = 0; i < characters.size(); ++i) putCell(machine, segment, uint32_t(cell + i), uint8_t(characters[i]), 0x1E);
  }
  const pc::FrameRecord& twoFrames() {  // a map written now is decoded from the next frame on
    machine.runToFrameEnd();
    machine.runToFrameEnd();
    return machine.lastFrame();
  }
  std::string window() { return pc::windowText(machine.lastFrame(), machine.displayMemory()); }

  pc::Machine machine;
};

TEST_F(ScreenText, EachRowsCharactersAsUnicodeOneLineARowTheBlanksAtItsEndCut) {
  put(B800, 0, "\xC9\xCD\xBB\xB0\xB1\xB2\xDB\xDC\xDF\xB3\xC5\x01\x0F\x1E\xE1\xF8\x9B");
  put(B800, 80, std::string_view("a b\xFF" "c\xFF\x00 \xFF", 9));
  put(B800, 24 * 80, std::string(80, 'z'));
  std::vector<std::string> lines = linesOf(pc::screenText(twoFrames().screen));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "╔═╗░▒▓█▄▀│┼☺☼▲ß°¢");
  EXPECT_EQ(lines[1], "a b\u00A0c") << "a blank within the row stays; 00h, 20h and FFh at its end go";
  for (unsigned row = 2; row < 24; ++row) EXPECT_EQ(lines[row], "") << row;
  EXPECT_EQ(lines[24], std::string(80, 'z'));
}

TEST_F(ScreenText, TheScreensTextIsWhatTheBeamShowedNotTheMemorysTop) {
  put(B800, 0, "first");
  put(B800, 25 * 80, "below");
  setStartAddress(machine, 80);
  std::vector<std::string> lines = linesOf(pc::screenText(twoFrames().screen));
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[24], "below");
}

// The 64 KiB window holds 409 rows and 48 cells; its text runs from its
// first row to the last that shows a character, wherever the screen is.
TEST_F(ScreenText, TheWindowsTextIsEveryRowItHoldsDownToTheLastWritten) {
  mapTextWindow(machine);
  for (uint32_t cell = 2000; cell < 32768; ++cell) putCell(machine, A000, cell, ' ', 0x07);
  put(A000, 0, "top");
  put(A000, 300 * 80 + 2, "deep \xC4\xC4");
  put(A000, 32767, "z");
  setStartAddress(machine, 200 * 80);
  twoFrames();
  std::vector<std::string> lines = linesOf(window());
  ASSERT_EQ(lines.size(), 410u);
  EXPECT_EQ(lines[0], "top");
  EXPECT_EQ(lines[300], "  deep ──");
  EXPECT_EQ(lines[409], std::string(47, ' ') + "z") << "the last row is 48 cells";

  put(A000, 32767, " ");
  put(A000, 300 * 80 + 2, std::string(7, '\0'));
  EXPECT_EQ(linesOf(window()).size(), 1u) << "blank rows after the last written are no part of it";
  put(A000, 0, "   ");
  EXPECT_EQ(window(), "");
}

// The 32 KiB at B800h hold 204 rows and 64 cells: what lies past them in
// display memory is not the window's.
TEST_F(ScreenText, TheTextMemorysTextEndsWhereItsWindowDoes) {
  mapTextWindow(machine);
  put(A000, 300 * 80, "past the text memory");
  pc::Registers regs;
  regs.ax = 0x0003;  // the mode set maps B800h again and clears it alone
  machine.interrupt(hw::INT_VIDEO, regs);
  put(B800, 16383, "e");
  ASSERT_EQ(twoFrames().mapSegment, B800);
  std::vector<std::string> lines = linesOf(window());
  ASSERT_EQ(lines.size(), 205u);
  EXPECT_EQ(lines[204], std::string(63, ' ') + "e");
}

}  // namespace
