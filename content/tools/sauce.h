// The SAUCE record that text-mode art editors append to what they save: 128
// bytes at the end of the file beginning "SAUCE00", after an optional block
// of comment lines ("COMNT" and 64 bytes a line), usually after an
// end-of-file byte (1Ah). It says what the file holds, its width and flags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "content/tools/screen_source.h"

namespace screens {

constexpr uint8_t END_OF_FILE = 0x1A;

struct Sauce {
  uint8_t dataType = 0;    // 1 character art (ANSI), 5 binary text (.BIN), 6 XBin
  uint8_t fileType = 0;    // for binary text: half the width in columns
  uint16_t width = 0;      // TInfo1: for character art, its width in columns (0: not given)
  uint8_t flags = 0;       // TFlags
  uint32_t fileSize = 0;   // the art's size in bytes as the editor saw it (0: not given)
  size_t artEnd = 0;       // where the art ends: the comment block or the record
  bool nonBlink() const { return flags & 0x01; }  // iCE colours: attribute bit 7 is a bright background
};

constexpr uint8_t SAUCE_CHARACTER = 1, SAUCE_BINARY_TEXT = 5, SAUCE_XBIN = 6;

// The file's SAUCE record, if it has one. A comment count that does not
// match the file is a warning, and the count is ignored.
std::optional<Sauce> readSauce(const std::vector<uint8_t>& file, const std::string& path,
                               std::vector<Fault>& warnings);

}  // namespace screens
