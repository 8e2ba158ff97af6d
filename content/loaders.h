// Putting a screen into text memory; called only while the palette is black.
#pragma once

#include "content/screens.h"

// Clears the whole 64 KiB text window, then copies the banner (for ids 1..4)
// and the screen from the window's start. Needs mapTextWindow.
void loadScreenIntoWindow(int8_t id);

// Clears the 32 KiB at B800h, then copies the screen to B800:0000.
void loadScreenIntoTextMemory(int8_t id);
