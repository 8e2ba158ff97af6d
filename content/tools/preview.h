// A picture of a screen as the stand-in PC shows it: the image put into text
// memory of a freshly booted machine and scanned out by its own renderer, page
// by page for a screen taller than the 25 rows of the display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "machine/machine.h"

namespace screens {

struct ScreenPicture {
  unsigned width = pc::Picture::WIDTH;
  unsigned height = 0;            // 16 lines for each row, 25 rows at least
  std::vector<uint32_t> pixels;   // 0x00RRGGBB, row-major
};

// `image` as loaded from row 0 (character, attribute, ...; at most 65,536
// bytes), in the colours of mode 3, or with the menu's colours in DAC entries
// 4 and 5 (the grey of the entry fields), as the program shows the menu.
ScreenPicture renderScreen(const std::vector<uint8_t>& image, bool menuColours);

// Throws std::runtime_error naming the file when it cannot be written.
void writePng(const std::filesystem::path& file, const ScreenPicture& picture);

}  // namespace screens
