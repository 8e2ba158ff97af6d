// The document view's scroll controller: raw scan codes, inertia, the turns at
// the ends.
#pragma once

#include <cstdint>

constexpr int16_t MAX_VELOCITY = 14;
constexpr int16_t ACCEL_PASSES = 5;
constexpr int16_t DECEL_PASSES_DOWN = 4;
constexpr int16_t DECEL_PASSES_UP = 3;
constexpr int16_t VIEW_SCAN_LINES = 400;

struct ScrollState {
  int16_t position;
  int16_t velocity;
  int16_t accelTicks;
  int16_t decelTicks;
  uint8_t downHeld;
  uint8_t upHeld;
  uint8_t quitRequested;
  uint8_t lastScanCode;
};

extern ScrollState scrollState;

void scrollDocument(int16_t rowCount);
void scrollStep(int16_t delta, int16_t rowCount);
