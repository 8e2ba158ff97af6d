// The program's constant screen data as C++ source: each screen's image,
// screenTable (image, byteLength, rowCount) and menuDescriptions.
#pragma once

#include <array>
#include <string>

#include "content/tools/screen_rules.h"

namespace screens {

std::string generateScreenData(const std::array<const ScreenSource*, SCREEN_COUNT>& screens,
                               const std::string& descriptions);

}  // namespace screens
