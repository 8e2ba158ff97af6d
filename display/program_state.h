// The program's static state, all of it in one record: what the palette and
// its fades, the hardware scroll, the document view and the menu keep from
// one call to the next; the rest of the program is constant data. The
// runtime's start-up sets the whole record to zero before the main sequence
// runs, as a DOS runtime zeroes a program's uninitialised data, so a run in a
// process that has run the program before (the web page runs it again)
// starts as the first did. The runtime's own record of the video state and
// the machine the access layer talks to are set afresh by every start-up.
#pragma once

#include <cstdint>

constexpr int PALETTE_ENTRIES = 64;

// A colour table: DAC intensities 0..63 of each entry, a table per channel.
struct PaletteTable {
  uint8_t red[PALETTE_ENTRIES];
  uint8_t green[PALETTE_ENTRIES];
  uint8_t blue[PALETTE_ENTRIES];
};

// The fades' error accumulators, one per entry and channel.
struct FadeAccumulators {
  int16_t red[PALETTE_ENTRIES];
  int16_t green[PALETTE_ENTRIES];
  int16_t blue[PALETTE_ENTRIES];
};

// Where the hardware scroll has put the picture over the text window.
struct DisplayOrigin {
  int16_t topRow;
  int8_t presetRowScan;
  uint16_t startAddress;
  uint16_t startAddressHighWord;  // CRTC 0Ch with the high byte, as one write to 3D4h
  uint16_t startAddressLowWord;   // CRTC 0Dh with the low byte
};

// The document view's record: where it is, how fast it goes, and the keys.
struct ScrollState {
  int16_t position;  // the scan line of the window at the top of the screen
  int16_t velocity;
  int16_t accelTicks;
  int16_t decelTicks;
  uint8_t downHeld;
  uint8_t upHeld;
  uint8_t quitRequested;
  uint8_t lastScanCode;
};

struct ProgramState {
  // The palette and its fades (display/palette.h).
  PaletteTable referencePalette;  // the colours the screen is meant to have
  PaletteTable workingPalette;    // the colours last loaded into the DAC
  FadeAccumulators fadeAccumulators;
  int16_t fadeSteps;  // frames a fade takes, and the divisor of its stepping; set by the main sequence
  // The hardware scroll (display/scroll.h).
  DisplayOrigin displayOrigin;
  // The document view (viewer/scroll_controller.h).
  ScrollState scrollState;
  // The menu (menu/menu.h).
  int8_t menuRow;  // the selected entry's 1-based screen row, 8..13
};

extern ProgramState programState;

// The names the program's procedures know the parts of the record by.
inline PaletteTable& referencePalette = programState.referencePalette;
inline PaletteTable& workingPalette = programState.workingPalette;
inline FadeAccumulators& fadeAccumulators = programState.fadeAccumulators;
inline int16_t& fadeSteps = programState.fadeSteps;
inline DisplayOrigin& displayOrigin = programState.displayOrigin;
inline ScrollState& scrollState = programState.scrollState;
inline int8_t& menuRow = programState.menuRow;
