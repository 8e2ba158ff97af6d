#include "display/raster.h"

#include "display/access.h"

namespace {

// On the band a field in attribute 45h looks like the highlight (blue, bright
// white); everywhere else it shows the menu's own greys.
constexpr ColourSet BAR_COLOURS = {{0, 0, 42}, {63, 63, 63}};

// Returns just after the next displayed line has ended: the beam is in that
// line's blanking, and colours written now show from the following line.
void waitLineEnd() {
  waitStatus(hw::STATUS_DISPLAY_DISABLED, false);
  waitStatus(hw::STATUS_DISPLAY_DISABLED, true);
}

void writeEntry(uint8_t entry, const uint8_t (&rgb)[3]) {
  portOut(hw::VGA_DAC_WRITE_INDEX, entry);
  portOut(hw::VGA_DAC_DATA, rgb[0]);
  portOut(hw::VGA_DAC_DATA, rgb[1]);
  portOut(hw::VGA_DAC_DATA, rgb[2]);
}

void writeBandColours(const ColourSet& colours) {
  writeEntry(FIELD_BACKGROUND_ENTRY, colours.entry4);
  writeEntry(FIELD_TEXT_ENTRY, colours.entry5);
}

}  // namespace

void rasterBarNextFrame(uint16_t n) {
  waitRetraceStart();
  rasterBarThisFrame(n);
}

// Counting from a retrace, the k-th line end is the end of line k - 1. After n
// line ends the bar colours are written at each of the next 16, so they show
// on lines n + 1 to n + 16; the menu colours are written at the line end after
// that and show from line n + 17.
void rasterBarThisFrame(uint16_t n) {
  for (uint16_t line = 0; line < n; ++line) waitLineEnd();
  for (uint16_t line = 0; line < BAR_LINES; ++line) {
    waitLineEnd();
    writeBandColours(BAR_COLOURS);
  }
  waitLineEnd();
  writeBandColours(MENU_COLOURS);
}
