// The cell painter's output played into a terminal in memory: the terminal
// shows each grid exactly, whatever came before, from the changes alone.
#include "host/terminal/cell_painter.h"

#include <gtest/gtest.h>

#include <random>

#include "virtual_terminal.h"

namespace terminal {
namespace {

using testing_support::VirtualTerminal;

constexpr uint32_t BLACK = 0x000000, GREY = 0xAAAAAA, BLUE = 0x0000AA, WHITE = 0xFFFFFF;
constexpr unsigned TOP = 2, LEFT = 10;

Cell& at(CellGrid& grid, unsigned row, unsigned column) { return grid.cells[row * CellGrid::COLUMNS + column]; }

// Checks every cell of the screen and the margins around it.
void expectShows(const VirtualTerminal& terminal, const CellGrid& grid, const std::string& when) {
  for (int row = 0; row < terminal.rows(); ++row) {
    for (int column = 0; column < terminal.columns(); ++column) {
      auto shown = terminal.cell(row, column);
      bool inside = row >= int(TOP) && row < int(TOP + CellGrid::ROWS) && column >= int(LEFT) &&
                    column < int(LEFT + CellGrid::COLUMNS);
      Cell wanted = inside ? grid.at(row - TOP, column - LEFT) : Cell{U' ', BLACK, BLACK};
      ASSERT_EQ(shown.character, wanted.character) << when << " at " << row << "," << column;
      ASSERT_EQ(shown.background, wanted.background) << when << " at " << row << "," << column;
      if (wanted.character != U' ') {
        ASSERT_EQ(shown.foreground, wanted.foreground) << when << " at " << row << "," << column;
      }
    }
  }
  EXPECT_EQ(terminal.cursorVisible(), grid.cursor.has_value()) << when;
  if (grid.cursor) {
    EXPECT_EQ(terminal.cursor().row, int(TOP + grid.cursor->row)) << when;
    EXPECT_EQ(terminal.cursor().col, int(LEFT + grid.cursor->column)) << when;
  }
}

CellGrid blankGrid() {
  CellGrid grid;
  grid.cells.fill(Cell{U' ', BLACK, BLACK});
  return grid;
}

TEST(CellPainter, TheTerminalShowsEveryGridFromTheChangesAlone) {
  std::mt19937 random(1987);
  const char32_t characters[] = {U'A', U'z', U'█', U'▄', U'═', U'·', U'☺', U' '};
  const uint32_t colours[] = {BLACK, GREY, BLUE, WHITE, 0x555555, 0xAA00AA};
  VirtualTerminal terminal(30, 100);
  CellPainter painter;
  painter.place(TOP, LEFT);
  CellGrid grid = blankGrid();
  for (int step = 0; step < 60; ++step) {
    unsigned changes = step % 10 == 0 ? 2000 : random() % 40;
    for (unsigned i = 0; i < changes; ++i) {
      Cell& cell = grid.cells[random() % grid.cells.size()];
      cell.character = characters[random() % std::size(characters)];
      cell.background = colours[random() % std::size(colours)];
      cell.foreground = cell.character == U' ' ? cell.background : colours[random() % std::size(colours)];
    }
    if (step % 7 == 3) grid.cursor = CursorCell{unsigned(random() % 25), unsigned(random() % 80)};
    if (step % 7 == 5) grid.cursor.reset();
    terminal.feed(painter.paint(grid));
    expectShows(terminal, grid, "step " + std::to_string(step));
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(CellPainter, SendsOnlyWhatChangedAsOneSynchronizedUpdateAndNothingForAnUnchangedScreen) {
  CellPainter painter;
  CellGrid grid = blankGrid();
  std::string first = painter.paint(grid);
  EXPECT_FALSE(first.empty()) << "the first paint clears the terminal";
  EXPECT_EQ(painter.paint(grid), "");

  at(grid, 7, 40) = Cell{U'Q', WHITE, BLUE};
  std::string change = painter.paint(grid);
  EXPECT_TRUE(change.starts_with(BEGIN_SYNCHRONIZED)) << testing::PrintToString(change);
  EXPECT_TRUE(change.ends_with(END_SYNCHRONIZED)) << testing::PrintToString(change);
  EXPECT_NE(change.find("\x1b[8;41H"), std::string::npos) << testing::PrintToString(change);
  EXPECT_LT(change.size(), 70u) << testing::PrintToString(change);
  EXPECT_EQ(painter.paint(grid), "");

  CellPainter unsynchronized(false);
  unsynchronized.paint(grid);
  at(grid, 0, 0).character = U'x';
  at(grid, 0, 0).foreground = GREY;
  EXPECT_EQ(unsynchronized.paint(grid).find(BEGIN_SYNCHRONIZED), std::string::npos);
}

TEST(CellPainter, ANoticeFitsTheTerminalAndTheScreenIsDrawnWholeAfterIt) {
  VirtualTerminal terminal(10, 30);
  CellPainter painter;
  terminal.feed(painter.notice({"QuorView needs a terminal of at least 80 by 25 characters.", "Make it larger."}, 10, 30));
  std::string all;
  for (int row = 0; row < 10; ++row) all += terminal.row(row) + "\n";
  for (const char* word : {"QuorView", "needs", "characters.", "Make", "larger."})
    EXPECT_NE(all.find(word), std::string::npos) << word << " in\n" << all;

  CellGrid grid = blankGrid();
  EXPECT_FALSE(painter.paint(grid).empty()) << "after a notice the screen is drawn again";
}

// The host's note goes over the screen's last row where the terminal has no
// row to spare, and leaves the cursor and the colours as they were; taken
// away, the screen's row comes back whole.
TEST(CellPainter, ANoteOverTheScreenLeavesItAsItWasOnceTakenAway) {
  VirtualTerminal terminal(TOP + CellGrid::ROWS, 100);
  CellPainter painter;
  painter.place(TOP, LEFT);
  CellGrid grid = blankGrid();
  for (unsigned column = 0; column < CellGrid::COLUMNS; ++column) at(grid, 24, column) = Cell{U'▒', WHITE, BLUE};
  grid.cursor = CursorCell{19, 0};
  terminal.feed(painter.paint(grid));
  const unsigned noteRow = TOP + 24;
  terminal.feed(noteLine("Screen copied to the clipboard as text", noteRow, 100));
  EXPECT_EQ(terminal.row(int(noteRow)), std::string(30, ' ') + " Screen copied to the clipboard as text " + std::string(30, ' '));
  EXPECT_EQ(terminal.cursor().row, int(TOP + 19)) << "the cursor stays where the screen has it";
  EXPECT_EQ(terminal.cursor().col, int(LEFT));

  at(grid, 3, 3) = Cell{U'Q', GREY, BLUE};  // the next frame's change, drawn in the painter's colours
  terminal.feed(painter.paint(grid));
  EXPECT_EQ(terminal.cell(int(TOP + 3), int(LEFT + 3)).background, BLUE);
  terminal.feed(blankLine(noteRow));
  painter.forgetRow(noteRow);
  terminal.feed(painter.paint(grid));
  expectShows(terminal, grid, "after the note");
}

TEST(CellPainter, ANoteIsCutToTheTerminalsWidth) {
  VirtualTerminal terminal(3, 20);
  terminal.feed(noteLine("Not copied: tmux lets programs set its clipboard only with set-clipboard on", 2, 20));
  EXPECT_EQ(terminal.row(2), " Not copied: tmux l ");
}

TEST(FarewellText, PrintsTheRowsAboveTheCursorInTheirColoursThenTheCursorBelow) {
  CellGrid grid = blankGrid();
  const std::u32string thanks = U"thanks for listening";
  for (unsigned i = 0; i < thanks.size(); ++i) at(grid, 1, 4 + i) = Cell{thanks[i], WHITE, BLACK};
  for (unsigned column = 0; column < 80; ++column) at(grid, 2, column) = Cell{U'▀', GREY, BLUE};
  at(grid, 5, 0) = Cell{U'x', WHITE, BLACK};

  std::string text = farewellText(grid, 3, 100);
  VirtualTerminal terminal(10, 100);
  terminal.feed(text);
  EXPECT_EQ(terminal.row(1).substr(0, 24), "    thanks for listening");
  EXPECT_EQ(terminal.cell(1, 4).foreground, WHITE);
  EXPECT_EQ(terminal.cell(2, 79).background, BLUE);
  EXPECT_EQ(terminal.cell(2, 79).foreground, GREY);
  EXPECT_EQ(terminal.cell(2, 80).background, std::nullopt) << "the colours end with the row";
  EXPECT_EQ(terminal.cell(1, 30).background, std::nullopt) << "blanks on black after the text are left out";
  EXPECT_EQ(terminal.row(5).substr(0, 1), " ") << "rows from the cursor's on are not printed";
  EXPECT_EQ(terminal.cursor().row, 3);
  EXPECT_EQ(terminal.cursor().col, 0);

  VirtualTerminal narrow(10, 40);
  narrow.feed(farewellText(grid, 3, 40));
  EXPECT_EQ(narrow.cursor().row, 3) << "a row is cut to the terminal's width, not wrapped";
}

}  // namespace
}  // namespace terminal
