// The selection band: DAC entries 4 and 5 rewritten per scan line while the
// frame is scanned out.
#pragma once

#include <cstdint>

constexpr uint16_t BAR_LINES = 16;

void rasterBarNextFrame(uint16_t n);
void rasterBarThisFrame(uint16_t n);
