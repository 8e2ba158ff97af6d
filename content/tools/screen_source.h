// The reviewable source form of a text-mode screen (a .screen file): a header
// naming the screen, a legend of attribute symbols, the character layer and the
// attribute layer, one line per row between bars. Read into the image the
// program stores (character, attribute, character, ...) and written back from
// one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/access.h"

namespace screens {

// One fault in a source file, shown as "path:row:column: message". In the
// layers, row and column count cells of that layer from 1; elsewhere the row
// is the line of the file. A fault of a whole file (row 0) has no position.
struct Fault {
  std::string path;
  int row = 0;
  int column = 0;
  std::string message;
  std::string text() const;
};

struct LegendEntry {
  char symbol;
  uint8_t attribute;
  std::string comment;  // what follows the hex digits, without leading blanks
};

struct ScreenSource {
  std::string path;                   // as faults name it
  std::vector<std::string> preamble;  // the comment and blank lines before "screen"
  int id = -1;
  int idLine = 0;                     // the file line of "screen N"
  std::vector<LegendEntry> legend;
  std::vector<uint8_t> image;         // character, attribute, ... for every cell
  bool complete = false;              // read without a fault: the image is the screen
};

// Parses the text of a .screen file. Faults are appended to `faults`; the
// result holds what could be read.
ScreenSource parseScreen(std::string_view text, const std::string& path, std::vector<Fault>& faults);

// Reads a file; a file that cannot be read is one fault.
std::optional<std::string> readTextFile(const std::filesystem::path& file, const std::string& path,
                                        std::vector<Fault>& faults);

// The text of a .screen file for `screen`: its preamble, id and legend as they
// stand and the layers drawn from its image. Every attribute of the image must
// have a symbol in the legend, and no character may be 00h.
std::string formatScreen(const ScreenSource& screen);

// Where cell `cell` of an image lies: 1-based row and column.
inline int cellRow(size_t cell) { return int(cell / ROW_CELLS) + 1; }
inline int cellColumn(size_t cell) { return int(cell % ROW_CELLS) + 1; }

}  // namespace screens
