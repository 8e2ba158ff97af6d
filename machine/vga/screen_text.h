// The shown screen as text, for a person to copy or to have read aloud: each
// cell's character from code page 437 to Unicode (the box-drawing and block
// characters and the graphic forms of 01h..1Fh included), written as UTF-8,
// one line a row. Two texts: the rows a frame displayed, and the whole of
// what the window it decoded holds (a document scrolled through the text
// window, with the banner above it, and not only its 25 rows on screen).
#pragma once

#include <cstdint>
#include <string>

#include "machine/vga/frame.h"

namespace pc {

// A row of `columns` cells (character, attribute, ...) as UTF-8, every cell
// kept: the recorder's --trace-text rows.
std::string rowText(const uint8_t* cells, unsigned columns);

// The 25 rows a frame displayed, each as its middle line fetched it (the
// recorder's --trace-text rows), a line each ended by a line feed, with the
// blanks at the end of a row cut: cells of 00h, 20h or FFh, the characters
// that show nothing.
std::string screenText(const ShownScreen& screen);

// What the window the frame decoded holds (A000h: all 64 KiB of display
// memory, 409 rows and 48 cells; B800h and B000h: its first 32 KiB, 204 rows
// and 64 cells), read as rows of 80 cells from its first row down to the
// last that shows a character, lines as screenText's; empty when every cell
// is blank. `displayMemory` is display memory as it stands now
// (Machine::displayMemory()): at a frame boundary, as the frame left it.
std::string windowText(const FrameRecord& frame, const uint8_t* displayMemory);

}  // namespace pc
