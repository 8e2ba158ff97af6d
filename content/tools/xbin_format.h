// XBin (.XB): a header with the art's width and height, an optional palette
// and font, then the cells as in a .BIN, plain or compressed in runs. Read
// into the cells of a screen; the rules, and where they come from, are in
// docs/screens.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/tools/screen_source.h"

namespace screens {

// The cells of an .XB file, in rows of 80 (art narrower than 80 columns
// stands at their left). A fault (with the byte offset where it lies) for a
// file that is not XBin, art wider than 80 columns or longer than the text
// window, data that ends early, a run past the last cell, a character 00h; a
// warning that a palette or a font of the file's own is not used.
std::vector<uint8_t> readXbin(const std::vector<uint8_t>& file, const std::string& path, std::vector<Fault>& faults,
                              std::vector<Fault>& warnings);

}  // namespace screens
