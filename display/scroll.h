// The hardware scroll: the CRTC start address, the preset row scan and the
// attribute controller's pixel panning place the picture over the text window.
#pragma once

#include <cstdint>

#include "display/program_state.h"  // DisplayOrigin and displayOrigin

void resetDisplayOrigin();
void moveDisplayOrigin(int16_t delta);
void writeScrollRegisters();
void setDisplayPosition(uint16_t x, uint16_t y);
