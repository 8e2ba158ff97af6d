// ANSI art (.ANS): code page 437 text with the escape sequences of DOS's
// ANSI.SYS that art editors save (cursor moves, colours, saving and
// restoring the cursor), read into the cells the art draws. The rules, and
// where they come from, are in docs/screens.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/tools/screen_source.h"

namespace screens {

// The cells an .ANS file draws, whole rows of 80 cells down to the last row
// it writes to. A fault (with the byte offset where it lies) for what cannot
// be drawn on a screen: an escape that does not end or is not a control
// sequence, art wider than 80 columns or longer than the text window, a
// character 00h; a warning for a sequence that art does not use, which is
// left out.
std::vector<uint8_t> readAnsi(const std::vector<uint8_t>& file, const std::string& path, std::vector<Fault>& faults,
                              std::vector<Fault>& warnings);

}  // namespace screens
