// What the program needs of its eight screens: every id once, each screen
// fitting where it is loaded, the banner in whole rows, the menu with its six
// entry fields and a free description line; and the row counts that follow.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "content/screens.h"
#include "content/tools/screen_source.h"

namespace screens {

// The file a screen's source is named after ("menu.screen", ...).
std::string screenFileName(int id);

// Picks each id's screen out of `sources`, refusing a duplicate id and naming
// the file of a missing one (in `directory`). Then checks every screen.
std::array<const ScreenSource*, SCREEN_COUNT> checkScreenSet(const std::vector<ScreenSource>& sources,
                                                           const std::string& directory,
                                                           std::vector<Fault>& faults);

// The rules of one screen; `bannerBytes` is the banner's length for the
// documents shown under it (ids 1..4), or 0 while it is unknown.
void checkScreen(const ScreenSource& screen, size_t bannerBytes, std::vector<Fault>& faults);

// The text rows a screen fills where it is loaded, the banner's above
// documents 1..4 included.
uint16_t rowCountFor(int id, size_t byteLength, size_t bannerBytes);

}  // namespace screens
