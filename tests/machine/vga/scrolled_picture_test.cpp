// A picture scrolled up and down, a line a frame, a few, a whole text row or
// more than the picture holds, with the preset row scan and with a colour
// changed part way down, or faded through new colours, shows exactly what a
// freshly booted machine draws from the same memory and registers: the rows
// it shows again are the same pixels, wherever its ring of lines keeps them
// and whatever colours they had. Every frame, a line whose change count
// stayed shows what it showed before, and a line of the ring whose count
// stayed holds what it held, however far the ring turned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <optional>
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
  bool lookedAtMidFrame = false;  // the picture asked for when the beam is part way down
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

// The pixels of line `ring` of the picture's ring.
const uint32_t* ringLine(const pc::Picture& picture, unsigned ring) {
  return picture.line((ring + pc::Picture::HEIGHT - picture.ringLine(0)) % pc::Picture::HEIGHT);
}

// Whoever shows the picture redoes only the lines whose change counts moved:
// every other line must show what it showed the frame before. Whoever keeps
// a copy of the ring sends again only the ring lines whose counts moved:
// every other ring line must hold what it held.
class UnchangedRowsWatch {
 public:
  void frameEnded(const pc::Picture& picture) {
    constexpr unsigned WIDTH = pc::Picture::WIDTH;
    if (last_) {
      for (unsigned y = 0; y < pc::Picture::HEIGHT; ++y) {
        if (picture.lineChanges[y] != last_->lineChanges[y]) continue;
        ASSERT_TRUE(std::equal(picture.line(y), picture.line(y) + WIDTH, last_->line(y)))
            << "row " << y << " changed without its count";
      }
      unsigned drawn = 0;
      for (unsigned ring = 0; ring < pc::Picture::HEIGHT; ++ring) {
        if (picture.ringLineChanges[ring] != last_->ringLineChanges[ring]) {
          ++drawn;
          continue;
        }
        ASSERT_TRUE(std::equal(ringLine(picture, ring), ringLine(picture, ring) + WIDTH, ringLine(*last_, ring)))
            << "ring line " << ring << " changed without its count";
      }
      ringLinesDrawn.push_back(drawn);
    }
    last_ = picture;
  }

  std::vector<unsigned> ringLinesDrawn;  // in each frame after the first

 private:
  std::optional<pc::Picture> last_;
};

// Runs the machine to the end of the frame and checks the rows it told of.
const pc::Picture& endFrame(pc::Machine& m, UnchangedRowsWatch* watch) {
  m.runToFrameEnd();
  if (watch) watch->frameEnded(*m.lastFrame().picture);
  return *m.lastFrame().picture;
}

// Sets the start address and preset row scan in the blanking, so that the
// next frame is scanned out with them, and runs through that frame (with a
// DAC entry rewritten at the end of line 200, and the picture looked at part
// way down, if asked).
const pc::Picture& showAt(pc::Machine& m, const Position& at, UnchangedRowsWatch* watch = nullptr) {
  pollTo(m, (hw::RETRACE_FIRST_LINE - 2) * LINE);
  setStartAddress(m, uint16_t(at.scanLine / 16 * hw::SCREEN_COLUMNS));
  setCrtc(m, hw::CRTC_PRESET_ROW_SCAN, uint8_t(at.scanLine % 16));
  endFrame(m, watch);  // the start address is latched at this frame's retrace
  if (at.lookedAtMidFrame) {
    pollTo(m, 150 * LINE);
    pc::Picture before = m.picture();  // part way: rows 0..149 this frame's, the rest the frame before's
    if (watch) watch->frameEnded(before);
  }
  if (at.recolourMidFrame) {
    pollTo(m, 200 * LINE + hw::DISPLAYED_DOTS);
    setDac(m, RECOLOURED, {63, 31, 0});
  }
  return endFrame(m, watch);
}

// Runs of positions a scroll passes: from, to (included), and the scan lines
// a frame.
void addRun(std::vector<Position>& path, int from, int to, int step) {
  for (int s = from; step > 0 ? s <= to : s >= to; s += step) path.push_back({unsigned(s)});
}

TEST(ScrolledPicture, IsTheSameAsOneDrawnAfreshAndTellsTheRowsThatChanged) {
  std::vector<Position> path;
  addRun(path, 0, 420, 14);
  path.push_back({423, true});
  addRun(path, 423, 0, -9);
  path.push_back({1, true});
  path.push_back({1});
  path.push_back({2000});
  path.push_back({1985});
  addRun(path, 1984, 1960, -1);   // a line a frame, up
  addRun(path, 1961, 1990, 1);    // and down
  addRun(path, 1990, 2310, 16);   // a whole row a frame
  addRun(path, 2310, 1500, -401); // more than the picture
  path.push_back({1900});         // exactly the picture
  path.push_back({2300});
  path.push_back({2300 - 399, true});
  path.push_back({2200, false, true});
  path.push_back({2207, true, true});
  path.push_back({2207, false, true});
  path.push_back({2190});
  path.push_back({2170, false, true});
  addRun(path, 2171, 2180, 3);

  pc::Machine scrolled;
  scrolled.boot("");
  scrolled.setPicturesWanted(true);
  fillWindow(scrolled);
  UnchangedRowsWatch watch;
  for (const Position& at : path) {
    SCOPED_TRACE(testing::Message() << "scan line " << at.scanLine);
    pc::Rgb6 colourBefore = scrolled.dacEntry(RECOLOURED);
    pc::Picture shown = showAt(scrolled, at, &watch);
    if (testing::Test::HasFatalFailure()) return;

    pc::Machine fresh;
    fresh.boot("");
    fresh.setPicturesWanted(true);
    fillWindow(fresh);
    setDac(fresh, RECOLOURED, colourBefore);
    ASSERT_TRUE(shown.showsTheSame(showAt(fresh, at)));
  }
}

// A scroll draws the ring lines that come into view, and no other: those a
// copy of the ring (the web page's, on the graphics card) is sent again.
// Each position takes two frames: the one that latches it, drawing nothing,
// then the one scanned out from it.
TEST(ScrolledPicture, DrawsOnlyTheRingLinesThatComeIntoView) {
  pc::Machine scrolled;
  scrolled.boot("");
  scrolled.setPicturesWanted(true);
  fillWindow(scrolled);
  for (int step : {1, 3, 14, 16, -1, -9}) {
    SCOPED_TRACE(testing::Message() << step << " lines a frame");
    UnchangedRowsWatch watch;
    unsigned at = 400;
    showAt(scrolled, {at}, &watch);
    for (int frame = 0; frame < 4; ++frame) showAt(scrolled, {at += unsigned(step)}, &watch);
    std::vector<unsigned> drawn(watch.ringLinesDrawn.begin() + 1, watch.ringLinesDrawn.end());
    unsigned lines = unsigned(std::abs(step));
    EXPECT_EQ(drawn, (std::vector<unsigned>{0, lines, 0, lines, 0, lines, 0, lines}));
  }
}

// The rows made wider in memory part way down a frame that nothing else
// changed: the picture moves under the lines below, while those above keep
// the cells they fetched, and their records, from the frame before. Drawn
// as a machine draws it whose first picture this is, from any frame of the
// blink.
TEST(ScrolledPicture, RowsMadeWiderPartWayDownAreTheSameAsOnesDrawnAfresh) {
  for (unsigned idleFrames = 1; idleFrames <= hw::CURSOR_BLINK_FRAMES; ++idleFrames) {
    SCOPED_TRACE(testing::Message() << idleFrames << " frames unchanged");
    auto widenedAfter = [&](pc::Machine& m, bool picturesAll) {
      m.boot("");
      m.setPicturesWanted(picturesAll);
      fillWindow(m);
      setStartAddress(m, 137 * hw::SCREEN_COLUMNS);
      setCrtc(m, hw::CRTC_PRESET_ROW_SCAN, 15);
      for (unsigned frame = 0; frame < idleFrames + 1; ++frame) m.runToFrameEnd();
      m.setPicturesWanted(true);
      pollTo(m, 180 * LINE);
      setCrtc(m, hw::CRTC_OFFSET, 41);
      m.runToFrameEnd();
      return *m.lastFrame().picture;
    };
    pc::Machine watched, fresh;
    pc::Picture shown = widenedAfter(watched, true);
    ASSERT_TRUE(shown.showsTheSame(widenedAfter(fresh, false)));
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
    ASSERT_TRUE(shown.picture->showsTheSame(*fresh.lastFrame().picture));
  }
}

}  // namespace
