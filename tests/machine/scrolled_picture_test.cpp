// A picture scrolled a few scan lines a frame, up and down, or faded through
// new colours, shows exactly what a freshly booted machine draws from the
// same memory and registers: the rows it shows again are the same pixels,
// wherever they came from and whatever colours they had.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/hardware.h"
#include "machine/machine.h"
#include "tests/machine/machine_probe.h"

namespace {

using namespace probe;

constexpr uint16_t A000 = hw::SEGMENT_TEXT_WINDOW;
constexpr unsigned WINDOW_ROWS = 400;
constexpr uint8_t RECOLOURED = 3;  // a DAC entry the window's attributes use

struct Position {
  unsigned scanLine;          // of the window, at the top of the picture
  bool recolourMidFrame = false;
};

void fillWindow(pc::Machine& m) {
  mapTextWindow(m);
  setCrtc(m, hw::CRTC_OFFSET, 40);
  setCrtc(m, hw::CRTC_CURSOR_START, hw::CURSOR_START_DISABLE);
  for (uint32_t cell = 0; cell < WINDOW_ROWS * hw::SCREEN_COLUMNS; ++cell) {
    uint32_t row = cell / hw::SCREEN_COLUMNS, column = cell % hw::SCREEN_COLUMNS;
    uint8_t character = row % 5 == 0 ? ' ' : uint8_t(0x21 + (row * 7 + column) % 0xDE);
    putCell(m, A000, cell, character, uint8_t((row % 15 + 1) | (column / 10) << 4));
  }
}

// Sets the start address and preset row scan in the blanking, so that the
// next frame is scanned out with them, and runs through that frame (with a
// DAC entry rewritten at the end of line 200, if asked).
const pc::Picture& showAt(pc::Machine& m, const Position& at) {
  pollTo(m, (hw::RETRACE_FIRST_LINE - 2) * LINE);
  setStartAddress(m, uint16_t(at.scanLine / 16 * hw::SCREEN_COLUMNS));
  setCrtc(m, hw::CRTC_PRESET_ROW_SCAN, uint8_t(at.scanLine % 16));
  m.runToFrameEnd();  // the start address is latched at this frame's retrace
  if (at.recolourMidFrame) {
    pollTo(m, 200 * LINE + hw::DISPLAYED_DOTS);
    setDac(m, RECOLOURED, {63, 31, 0});
  }
  m.runToFrameEnd();
  return *m.lastFrame().picture;
}

TEST(ScrolledPicture, IsTheSameAsOneDrawnAfresh) {
  std::vector<Position> path;
  for (unsigned s = 0; s <= 420; s += 14) path.push_back({s});
  path.push_back({423, true});
  for (int s = 423; s >= 0; s -= 9) path.push_back({unsigned(s)});
  path.push_back({1, true});
  path.push_back({1});
  path.push_back({2000});
  path.push_back({1985});

  pc::Machine scrolled;
  scrolled.boot("");
  scrolled.setPicturesWanted(true);
  fillWindow(scrolled);
  for (const Position& at : path) {
    SCOPED_TRACE(testing::Message() << "scan line " << at.scanLine);
    pc::Rgb6 colourBefore = scrolled.dacEntry(RECOLOURED);
    std::vector<uint32_t> shown = showAt(scrolled, at).pixels;

    pc::Machine fresh;
    fresh.boot("");
    fresh.setPicturesWanted(true);
    fillWindow(fresh);
    setDac(fresh, RECOLOURED, colourBefore);
    ASSERT_TRUE(shown == showAt(fresh, at).pixels);
  }
}

// Every text colour's DAC entry at `eighths` of its mode-3 value.
void fadeTo(pc::Machine& m, const std::vector<pc::Rgb6>& full, unsigned eighths) {
  for (unsigned entry = 0; entry < full.size(); ++entry) {
    const pc::Rgb6& c = full[entry];
    setDac(m, uint8_t(entry),
           {uint8_t(c.r * eighths / 8), uint8_t(c.g * eighths / 8), uint8_t(c.b * eighths / 8)});
  }
}

// Characters of every kind (line graphics among them), underlined and
// blinking cells, the cursor, and the picture panned by three dots.
void fillScreenAndPan(pc::Machine& m) {
  for (uint32_t cell = 0; cell < 2000; ++cell)
    putCell(m, hw::SEGMENT_TEXT_MEMORY, cell, uint8_t(cell * 37 % 256), uint8_t(cell * 11 % 256));
  setCrtc(m, hw::CRTC_CURSOR_START, 0x0B);
  setCrtc(m, hw::CRTC_CURSOR_END, 0x0F);
  setPanning(m, 3);
}

TEST(FadedPicture, IsTheSameAsOneDrawnAfreshInItsColours) {
  pc::Machine faded;
  faded.boot("");
  std::vector<pc::Rgb6> full;
  for (unsigned entry = 0; entry < 64; ++entry) full.push_back(faded.dacEntry(uint8_t(entry)));
  faded.setPicturesWanted(true);
  fillScreenAndPan(faded);
  for (unsigned eighths : {8u, 0u, 1u, 2u, 5u, 8u, 7u, 3u}) {
    SCOPED_TRACE(testing::Message() << eighths << " eighths");
    fadeTo(faded, full, eighths);
    faded.runToFrameEnd();
    faded.runToFrameEnd();
    const pc::FrameRecord& shown = faded.lastFrame();

    pc::Machine fresh;
    fresh.boot("");
    fillScreenAndPan(fresh);
    fadeTo(fresh, full, eighths);
    while (fresh.frameNumber() < shown.number) fresh.runToFrameEnd();
    fresh.setPicturesWanted(true);
    fresh.runToFrameEnd();
    ASSERT_EQ(fresh.lastFrame().number, shown.number);
    ASSERT_TRUE(shown.picture->pixels == fresh.lastFrame().picture->pixels);
  }
}

}  // namespace
