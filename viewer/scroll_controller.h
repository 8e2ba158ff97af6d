// The document view's scroll controller: raw scan codes, inertia, the turns at
// the ends.
#pragma once

#include <cstdint>

#include "display/program_state.h"  // ScrollState and scrollState

constexpr int16_t MAX_VELOCITY = 14;
constexpr int16_t ACCEL_PASSES = 5;
constexpr int16_t DECEL_PASSES_DOWN = 4;
constexpr int16_t DECEL_PASSES_UP = 3;
constexpr int16_t VIEW_SCAN_LINES = 400;

void scrollDocument(int16_t rowCount);
void scrollStep(int16_t delta, int16_t rowCount);
