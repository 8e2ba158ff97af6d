// Does what a terminal window shows match a picture of the stand-in VGA (the
// recorder's PNG)? In pixels: the part of the window that shows the picture,
// scaled back to 720x400, dot for dot (both smoothed over 3x3 dots). In cells: each character cell's
// colours against the colours of the 9x16 dots it stands for.
#pragma once

#include <string>

#include "picture_match.h"
#include "x_server.h"

namespace terminal::testing_support {

using window::testing_support::Capture;
using window::testing_support::VgaPicture;

// Where the picture is in the window, in pixels (fractions of one where the
// terminal stretches it so).
struct PictureBox {
  double x = 0, y = 0, width = 0, height = 0;
};

struct PixelDifference {
  double meanOff = 0;  // mean difference of a colour component, 0..255
  double farOff = 0;   // share of dots with a component further off than FAR_OFF
  static constexpr int FAR_OFF = 64;
  bool matches() const;
  std::string describe() const;
};

// The window's pixels inside `box`, each dot of the picture the mean of the
// pixels under it in proportion to how much of each it covers.
VgaPicture scaledBack(const Capture& shown, const PictureBox& box);
PixelDifference comparePixels(const VgaPicture& shownBack, const VgaPicture& picture);

// The box of dots brighter than black in `picture` (left, top, right and
// bottom edges, past the last), or of pixels in `shown` within `within`.
PictureBox litBox(const VgaPicture& picture);
PictureBox litBox(const Capture& shown, const PictureBox& within);

// The grid of character cells: the screen's top-left cell at (left, top).
struct CellGrid {
  int left = 0, top = 0, cellWidth = 0, cellHeight = 0;
};

struct CellDifference {
  int compared = 0, wrong = 0;
  std::string firstWrong;  // where, and what was seen
  bool matches() const;
  std::string describe() const;
};

// The first `rows` text rows: each cell's most common colour, and whether it
// shows ink of another colour where it should, against the dots it stands for.
CellDifference compareCells(const Capture& shown, const CellGrid& grid, const VgaPicture& picture, int rows);

}  // namespace terminal::testing_support
