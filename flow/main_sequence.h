// The main sequence: start-up, the document passage, shutdown.
#pragma once

#include <cstdint>

struct ColourSet {
  uint8_t entry4[3];
  uint8_t entry5[3];
};
extern const ColourSet MENU_COLOURS;      // (42,42,42) / (21,21,21)
extern const ColourSet STANDARD_COLOURS;  // (42,0,0) / (42,0,42)

extern int8_t menuRow;  // the selected entry's 1-based screen row, 8..13

int mainSequence(int argc, char** argv);
void openDocument();
void highlightEntry();
void showDescription();
