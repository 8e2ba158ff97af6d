#include "content/tools/preview.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "display/access.h"
#include "display/raster.h"
#include "png/png_file.h"

namespace screens {

namespace {

constexpr unsigned FRAMES_TO_LATCH = 4;  // a start address shows within two frames

class PageCatcher : public pc::FrameListener {
 public:
  uint16_t wanted = 0;
  uint64_t after = 0;  // frames up to this one were drawn before the page was set up
  const pc::Picture* caught = nullptr;
  pc::Picture page;

  void frameFinished(const pc::FrameRecord& record) override {
    if (caught || !record.picture || record.number <= after || record.startAddress != wanted) return;
    page = *record.picture;
    caught = &page;
  }
};

void setCrtc(pc::Machine& machine, uint8_t index, uint8_t value) {
  machine.out(hw::VGA_CRTC_INDEX, index);
  machine.out(hw::VGA_CRTC_DATA, value);
}

void loadImage(pc::Machine& machine, const std::vector<uint8_t>& image) {
  // The 64 KiB window, as the program maps it, reaches every row a screen can have.
  machine.out(hw::VGA_GRAPHICS_INDEX, hw::GRAPHICS_MISCELLANEOUS);
  machine.out(hw::VGA_GRAPHICS_DATA, hw::GRAPHICS_MISC_TEXT_WINDOW);
  for (uint32_t offset = 0; offset < TEXT_WINDOW_BYTES; offset += 2) {
    bool stored = offset < image.size();
    machine.write(TEXT_WINDOW_SEGMENT, uint16_t(offset), stored ? image[offset] : BLANK_CHARACTER);
    machine.write(TEXT_WINDOW_SEGMENT, uint16_t(offset + 1), stored ? image[offset + 1] : BLANK_ATTRIBUTE);
  }
}

void setMenuColours(pc::Machine& machine) {
  // The text entry's colours follow: the DAC's write index steps to the next
  // entry after every three values.
  machine.out(hw::VGA_DAC_WRITE_INDEX, FIELD_BACKGROUND_ENTRY);
  for (const uint8_t* colour : {MENU_COLOURS.entry4, MENU_COLOURS.entry5}) {
    for (int component = 0; component < 3; ++component) machine.out(hw::VGA_DAC_DATA, colour[component]);
  }
}

const pc::Picture& scanOut(pc::Machine& machine, PageCatcher& catcher, uint32_t firstRow) {
  catcher.wanted = uint16_t(firstRow * ROW_CELLS);
  catcher.caught = nullptr;
  setCrtc(machine, hw::CRTC_START_ADDRESS_HIGH, uint8_t(catcher.wanted >> 8));
  setCrtc(machine, hw::CRTC_START_ADDRESS_LOW, uint8_t(catcher.wanted));
  catcher.after = machine.frameNumber();
  for (unsigned frame = 0; frame < FRAMES_TO_LATCH && !catcher.caught; ++frame) machine.runToFrameEnd();
  if (!catcher.caught) throw std::runtime_error("the machine did not show the screen's rows");
  return *catcher.caught;
}

}  // namespace

ScreenPicture renderScreen(const std::vector<uint8_t>& image, bool menuColours) {
  uint32_t rows = std::max<uint32_t>(hw::SCREEN_ROWS, uint32_t((image.size() + ROW_BYTES - 1) / ROW_BYTES));
  ScreenPicture picture;
  picture.height = rows * hw::CHARACTER_HEIGHT;
  picture.pixels.resize(size_t(picture.width) * picture.height);

  pc::Machine machine;
  PageCatcher catcher;
  machine.boot("");
  machine.setFrameListener(&catcher);
  machine.setPicturesWanted(true);
  loadImage(machine, image);
  setCrtc(machine, hw::CRTC_CURSOR_START, hw::CURSOR_START_DISABLE);
  if (menuColours) setMenuColours(machine);

  for (uint32_t row = 0; row < rows; row += hw::SCREEN_ROWS) {
    // The last page ends at the screen's last row rather than past it.
    uint32_t firstRow = std::min(row, rows - hw::SCREEN_ROWS);
    const pc::Picture& page = scanOut(machine, catcher, firstRow);
    unsigned skipped = (row - firstRow) * hw::CHARACTER_HEIGHT;
    unsigned shown = std::min(hw::SCREEN_ROWS, rows - row) * hw::CHARACTER_HEIGHT;
    for (unsigned y = 0; y < shown; ++y)
      std::copy_n(page.line(skipped + y), picture.width,
                  picture.pixels.begin() + (size_t(row) * hw::CHARACTER_HEIGHT + y) * picture.width);
  }
  machine.setFrameListener(nullptr);
  return picture;
}

void writePng(const std::filesystem::path& file, const ScreenPicture& picture) {
  pngfile::write(file, picture.width, picture.height, picture.pixels.data());
}

}  // namespace screens
