// The palette and its fades: two 64-entry colour tables and the stepping that
// moves the working palette between black and the reference, one DAC load a
// frame.
#pragma once

#include <cstdint>

#include "display/program_state.h"  // referencePalette, workingPalette, fadeAccumulators, fadeSteps

void buildPalettes();
void setReferenceColour(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue);
void writeWorkingPalette();
void fadeOut();
void fadeIn();
void fadeStep(uint8_t entry, int8_t step);
