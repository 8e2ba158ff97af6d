// The raw format of text-mode art that the usual art editors open and save
// (.BIN): character and attribute bytes, 160 to a row of 80 cells, with
// nothing else, or followed by the SAUCE record such editors append.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/tools/screen_source.h"

namespace screens {

// The distinct attributes a screen source can name: one legend symbol each,
// every printable ASCII character but the bar.
constexpr size_t MAX_ATTRIBUTES = 93;

// The cells of a .BIN file. Refuses an odd length, a SAUCE record that
// describes anything other than 80-column binary text, and character 00h,
// which no screen source can hold. A SAUCE record whose sizes contradict the
// file is a warning, and the art is all that comes before it.
std::vector<uint8_t> readBin(const std::vector<uint8_t>& file, const std::string& path, std::vector<Fault>& faults,
                             std::vector<Fault>& warnings);

// A screen source for `image`: the preamble, id and legend of `previous` (the
// file being replaced, or an empty source) where they still serve, and a
// readable symbol for every attribute the legend does not name yet.
ScreenSource screenFromImage(const std::vector<uint8_t>& image, const ScreenSource& previous,
                             std::vector<Fault>& faults);

// What a legend comment calls an attribute: "yellow", "white on blue".
std::string attributeName(uint8_t attribute);

}  // namespace screens
