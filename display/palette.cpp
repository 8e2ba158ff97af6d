#include "display/palette.h"

#include "display/access.h"

namespace {

constexpr uint8_t EGA_PRIMARY = 42;
constexpr uint8_t EGA_SECONDARY = 21;

// One EGA component: the primary bit gives 42, the secondary bit 21.
uint8_t egaComponent(int entry, int primaryBit, int secondaryBit) {
  return uint8_t(EGA_PRIMARY * ((entry >> primaryBit) & 1) + EGA_SECONDARY * ((entry >> secondaryBit) & 1));
}

// Adds the reference to the accumulator and moves the working component one
// step for every whole fadeSteps the accumulator holds.
void stepComponent(uint8_t& working, uint8_t reference, int16_t& accumulator, int8_t step) {
  accumulator = int16_t(accumulator + int8_t(reference));
  while (accumulator >= fadeSteps) {
    working = uint8_t(working + step);
    accumulator = int16_t(accumulator - fadeSteps);
  }
}

void fade(int8_t step) {
  disableInterrupts();
  for (int16_t pass = 0; pass < fadeSteps; ++pass) {
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) fadeStep(uint8_t(entry), step);
    writeWorkingPalette();
  }
  enableInterrupts();
}

}  // namespace

void buildPalettes() {
  for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
    workingPalette.red[entry] = egaComponent(entry, 2, 5);
    workingPalette.green[entry] = egaComponent(entry, 1, 4);
    workingPalette.blue[entry] = egaComponent(entry, 0, 3);
  }
  referencePalette = workingPalette;
}

void setReferenceColour(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue) {
  if (entry >= PALETTE_ENTRIES) return;
  referencePalette.red[entry] = red;
  referencePalette.green[entry] = green;
  referencePalette.blue[entry] = blue;
}

void writeWorkingPalette() {
  waitFrame();
  portOut(hw::VGA_DAC_WRITE_INDEX, 0);
  for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
    portOut(hw::VGA_DAC_DATA, workingPalette.red[entry]);
    portOut(hw::VGA_DAC_DATA, workingPalette.green[entry]);
    portOut(hw::VGA_DAC_DATA, workingPalette.blue[entry]);
  }
}

void fadeOut() { fade(-1); }

void fadeIn() { fade(+1); }

void fadeStep(uint8_t entry, int8_t step) {
  // A fade makes no pass unless fadeSteps is at least 1; with less the stepping
  // loop would never end.
  if (fadeSteps < 1 || entry >= PALETTE_ENTRIES) return;
  stepComponent(workingPalette.red[entry], referencePalette.red[entry], fadeAccumulators.red[entry], step);
  stepComponent(workingPalette.green[entry], referencePalette.green[entry], fadeAccumulators.green[entry], step);
  stepComponent(workingPalette.blue[entry], referencePalette.blue[entry], fadeAccumulators.blue[entry], step);
}
