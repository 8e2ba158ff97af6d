// The palette and its fades: two 64-entry colour tables and the stepping that
// moves the working palette between black and the reference, one DAC load a
// frame.
#pragma once

#include <cstdint>

constexpr int PALETTE_ENTRIES = 64;

struct PaletteTable {
  uint8_t red[PALETTE_ENTRIES];
  uint8_t green[PALETTE_ENTRIES];
  uint8_t blue[PALETTE_ENTRIES];
};

struct FadeAccumulators {
  int16_t red[PALETTE_ENTRIES];
  int16_t green[PALETTE_ENTRIES];
  int16_t blue[PALETTE_ENTRIES];
};

extern PaletteTable referencePalette;
extern PaletteTable workingPalette;
extern FadeAccumulators fadeAccumulators;
// Frames a fade takes, and the divisor of its stepping; set by the main sequence.
extern int16_t fadeSteps;

void buildPalettes();
void setReferenceColour(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue);
void writeWorkingPalette();
void fadeOut();
void fadeIn();
void fadeStep(uint8_t entry, int8_t step);
