// Drawing cell grids into the terminal with 24-bit colour. The painter keeps
// the grid the terminal shows and sends only the cells that differ from it,
// each frame as one synchronized update; an unchanged screen sends nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/screen_cells.h"

namespace terminal {

// Mode 2026: the terminal shows what comes between these at once.
inline constexpr std::string_view BEGIN_SYNCHRONIZED = "\x1b[?2026h";
inline constexpr std::string_view END_SYNCHRONIZED = "\x1b[?2026l";

class CellPainter {
 public:
  explicit CellPainter(bool synchronizedUpdates = true) : synchronized_(synchronizedUpdates) {}

  // The screen's top-left cell goes to terminal row `top`, column `left`
  // (from 0); the next paint clears the terminal and draws all.
  void place(unsigned top, unsigned left);

  // The bytes that take the terminal from the grid it shows to `grid`.
  std::string paint(const CellGrid& grid);

  // A notice in the terminal's own colours in place of the screen (the
  // terminal is too small for it), word-wrapped to `columns`.
  std::string notice(const std::vector<std::string>& paragraphs, unsigned rows, unsigned columns);

  // The next paint draws the screen's cells on terminal row `row` (from 0)
  // again, whatever the terminal shows there now.
  void forgetRow(unsigned row);

 private:
  struct Pen {
    std::optional<uint32_t> foreground, background;
  };
  void drawSpan(std::string& out, const CellGrid& grid, unsigned row, unsigned first, unsigned last);
  void drawCell(std::string& out, const Cell& cell);
  void moveTo(std::string& out, unsigned row, unsigned column) const;
  std::string wrapped(std::string body) const;

  bool synchronized_;
  unsigned top_ = 0, left_ = 0;
  std::optional<CellGrid> shown_;  // what the terminal shows; nullopt: unknown
  Pen pen_;
  bool cursorVisible_ = true;
};

// A line of the host's own over terminal row `row` (from 0), `columns`
// wide: `text` centred in the terminal's own colours reversed, the rest of
// the row blank. The cursor and the colours are left as they were.
std::string noteLine(std::string_view text, unsigned row, unsigned columns);
// Row `row` blank on black again, the cursor and the colours as they were.
std::string blankLine(unsigned row);

// The rows 0..rows-1 of `grid` for the normal screen after the run: each in
// its colours up to its last cell that is not a blank on black, at most
// `width` cells, then a line feed in the terminal's own colours.
std::string farewellText(const CellGrid& grid, unsigned rows, unsigned width);

void appendForeground(std::string& out, uint32_t rgb);
void appendBackground(std::string& out, uint32_t rgb);

}  // namespace terminal
