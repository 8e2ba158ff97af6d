// The six menu descriptions: a text file of six lines, each line's bare text
// centred in 80 columns (the odd space of an uneven split in front) and the
// lines run together, 480 code page 437 characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "content/screens.h"
#include "content/tools/screen_source.h"

namespace screens {

// The 480 characters, or nullopt with the file's faults appended to `faults`.
std::optional<std::string> parseDescriptions(std::string_view text, const std::string& path,
                                             std::vector<Fault>& faults);

}  // namespace screens
