// The selection band: DAC entries 4 and 5 rewritten per scan line while the
// frame is scanned out.
#pragma once

#include <cstdint>

constexpr uint16_t BAR_LINES = 16;

// The DAC entries that the menu's entry fields (attribute 45h) show as their
// background and their text.
constexpr uint8_t FIELD_BACKGROUND_ENTRY = 4;
constexpr uint8_t FIELD_TEXT_ENTRY = 5;

// Colours for those two entries.
struct ColourSet {
  uint8_t entry4[3];
  uint8_t entry5[3];
};

// The fields' dark grey on light grey: the main sequence fades the menu in
// with these, and the band puts them back below itself.
constexpr ColourSet MENU_COLOURS = {{42, 42, 42}, {21, 21, 21}};

void rasterBarNextFrame(uint16_t n);
void rasterBarThisFrame(uint16_t n);
