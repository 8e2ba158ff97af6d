// Reading the selection band back from recorded frames: which displayed lines
// showed the bar colours in DAC entries 4 and 5.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/access.h"
#include "display/raster.h"
#include "machine/hardware.h"
#include "machine/machine.h"

namespace raster_probe {

constexpr pc::Rgb6 BAR_BACKGROUND{0, 0, 42};
constexpr pc::Rgb6 BAR_FOREGROUND{63, 63, 63};

inline pc::Rgb6 rgb(const uint8_t (&components)[3]) { return {components[0], components[1], components[2]}; }

inline void writeDacEntry(uint8_t entry, pc::Rgb6 colour) {
  portOut(hw::VGA_DAC_WRITE_INDEX, entry);
  portOut(hw::VGA_DAC_DATA, colour.r);
  portOut(hw::VGA_DAC_DATA, colour.g);
  portOut(hw::VGA_DAC_DATA, colour.b);
}

// As the menu leaves the DAC once it has faded in.
inline void showMenuColours() {
  writeDacEntry(4, rgb(MENU_COLOURS.entry4));
  writeDacEntry(5, rgb(MENU_COLOURS.entry5));
}

// The colour `entry` showed on `line` of a recorded frame.
inline pc::Rgb6 colourOnLine(const pc::FrameRecord& frame, uint8_t entry, uint32_t line) {
  pc::Rgb6 colour = frame.dac[entry];
  for (const pc::DacWrite& write : frame.writes)
    if (write.entry == entry && write.line <= line) colour = write.value;
  return colour;
}

// The displayed lines on which entries 4 and 5 held the bar colours; every
// other line must show the menu colours there.
inline std::vector<uint32_t> barLines(const pc::FrameRecord& frame) {
  std::vector<uint32_t> lines;
  int strayLines = 0;
  for (uint32_t line = 0; line < hw::DISPLAYED_LINES; ++line) {
    pc::Rgb6 background = colourOnLine(frame, 4, line);
    pc::Rgb6 foreground = colourOnLine(frame, 5, line);
    bool onBar = background == BAR_BACKGROUND && foreground == BAR_FOREGROUND;
    bool onMenu = background == rgb(MENU_COLOURS.entry4) && foreground == rgb(MENU_COLOURS.entry5);
    if (onBar) lines.push_back(line);
    if (!onBar && !onMenu) ++strayLines;
  }
  EXPECT_EQ(strayLines, 0) << "frame " << frame.number << ": lines in neither the bar nor the menu colours";
  return lines;
}

inline std::vector<uint32_t> lineRange(uint32_t first, uint32_t last) {
  std::vector<uint32_t> lines;
  for (uint32_t line = first; line <= last; ++line) lines.push_back(line);
  return lines;
}

}  // namespace raster_probe
