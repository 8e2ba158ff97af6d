// The hardware scroll: the CRTC start address, the preset row scan and the
// attribute controller's pixel panning place the picture over the text window.
#pragma once

#include <cstdint>

struct DisplayOrigin {
  int16_t topRow;
  int8_t presetRowScan;
  uint16_t startAddress;
  uint16_t startAddressHighWord;  // CRTC 0Ch with the high byte, as one write to 3D4h
  uint16_t startAddressLowWord;   // CRTC 0Dh with the low byte
};

extern DisplayOrigin displayOrigin;

void resetDisplayOrigin();
void moveDisplayOrigin(int16_t delta);
void writeScrollRegisters();
void setDisplayPosition(uint16_t x, uint16_t y);
