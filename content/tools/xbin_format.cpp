#include "content/tools/xbin_format.h"

#include <algorithm>

namespace screens {
namespace {

constexpr size_t HEADER_BYTES = 11, PALETTE_BYTES = 48;
constexpr uint8_t HAS_PALETTE = 0x01, HAS_FONT = 0x02, COMPRESSED = 0x04, FIVE_HUNDRED_TWELVE_CHARACTERS = 0x10;
constexpr uint8_t RUN_KIND = 0xC0, RUN_LENGTH = 0x3F;
constexpr uint8_t PLAIN = 0x00, ONE_CHARACTER = 0x40, ONE_ATTRIBUTE = 0x80, ONE_CELL = 0xC0;
constexpr size_t MAX_CELLS = TEXT_WINDOW_BYTES / 2;

std::string byteAt(size_t offset) { return "byte " + std::to_string(offset) + ": "; }

// The cells of the art, `width` to a row, from `at` on: false, with a fault,
// where the data ends early or a run goes past the last cell.
bool readCells(const std::vector<uint8_t>& file, size_t at, bool compressed, std::vector<uint8_t>& cells,
               const std::string& path, std::vector<Fault>& faults) {
  size_t filled = 0, total = cells.size() / 2;
  if (!compressed) {
    if (file.size() - at < 2 * total) {
      filled = (file.size() - at) / 2;
      faults.push_back({path, 0, 0,
                        byteAt(file.size()) + "the file ends after " + std::to_string(filled) + " of the " +
                            std::to_string(total) + " cells its header gives"});
      return false;
    }
    std::copy_n(file.begin() + ptrdiff_t(at), 2 * total, cells.begin());
    return true;
  }
  while (filled < total) {
    if (at >= file.size()) {
      faults.push_back({path, 0, 0,
                        byteAt(at) + "the file ends after " + std::to_string(filled) + " of the " +
                            std::to_string(total) + " cells its header gives"});
      return false;
    }
    size_t start = at;
    uint8_t kind = file[at] & RUN_KIND;
    size_t length = size_t(file[at] & RUN_LENGTH) + 1;
    ++at;
    if (filled + length > total) {
      faults.push_back({path, 0, 0,
                        byteAt(start) + "a run of " + std::to_string(length) + " cells goes past the last of the " +
                            std::to_string(total) + " cells its header gives"});
      return false;
    }
    size_t fixed = kind == PLAIN ? 0 : kind == ONE_CELL ? 2 : 1;
    size_t perCell = kind == PLAIN ? 2 : kind == ONE_CELL ? 0 : 1;
    if (file.size() - at < fixed + perCell * length) {
      faults.push_back({path, 0, 0, byteAt(start) + "the file ends inside a run of " + std::to_string(length) + " cells"});
      return false;
    }
    for (size_t i = 0; i < length; ++i, ++filled) {
      uint8_t* cell = &cells[2 * filled];
      switch (kind) {
        case PLAIN: cell[0] = file[at + 2 * i]; cell[1] = file[at + 2 * i + 1]; break;
        case ONE_CHARACTER: cell[0] = file[at]; cell[1] = file[at + 1 + i]; break;
        case ONE_ATTRIBUTE: cell[0] = file[at + 1 + i]; cell[1] = file[at]; break;
        default: cell[0] = file[at]; cell[1] = file[at + 1]; break;
      }
    }
    at += fixed + perCell * length;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> readXbin(const std::vector<uint8_t>& file, const std::string& path, std::vector<Fault>& faults,
                              std::vector<Fault>& warnings) {
  static const std::string id = "XBIN\x1A";
  if (file.size() < HEADER_BYTES || !std::equal(id.begin(), id.end(), file.begin())) {
    faults.push_back({path, 0, 0, "byte 0: not an XBin file: it does not begin with \"XBIN\" and 1Ah"});
    return {};
  }
  unsigned width = file[5] | file[6] << 8, height = file[7] | file[8] << 8, fontHeight = file[9];
  uint8_t flags = file[10];
  if (width == 0 || width > ROW_CELLS) {
    faults.push_back({path, 0, 0,
                      "byte 5: its header gives the art " + std::to_string(width) + " columns; a screen has 1 to 80"});
    return {};
  }
  if (height == 0 || size_t(height) * ROW_CELLS > MAX_CELLS) {
    faults.push_back({path, 0, 0,
                      "byte 7: its header gives the art " + std::to_string(height) +
                          " rows; the 64 KiB text window holds 1 to " + std::to_string(MAX_CELLS / ROW_CELLS)});
    return {};
  }
  size_t at = HEADER_BYTES;
  if (flags & HAS_PALETTE) {
    warnings.push_back({path, 0, 0,
                        "it has a palette of its own; its cells are imported, and the VGA's own colours will show"});
    at += PALETTE_BYTES;
  }
  if (flags & HAS_FONT) {
    warnings.push_back({path, 0, 0,
                        "it has a font of its own; its cells are imported, and the VGA's own character set will "
                        "show"});
    at += size_t(fontHeight) * (flags & FIVE_HUNDRED_TWELVE_CHARACTERS ? 512 : 256);
  }
  if (at > file.size()) {
    faults.push_back({path, 0, 0, byteAt(file.size()) + "the file ends inside its palette or font"});
    return {};
  }
  std::vector<uint8_t> art(size_t(width) * height * 2);
  if (!readCells(file, at, flags & COMPRESSED, art, path, faults)) return {};
  // Rows of 80: the art at the left, blanks after it.
  std::vector<uint8_t> image(size_t(height) * ROW_CELLS * 2);
  for (size_t i = 0; i < image.size(); i += 2) {
    image[i] = BLANK_CHARACTER;
    image[i + 1] = BLANK_ATTRIBUTE;
  }
  for (unsigned row = 0; row < height; ++row) {
    std::copy_n(art.begin() + ptrdiff_t(size_t(row) * width * 2), width * 2,
                image.begin() + ptrdiff_t(size_t(row) * ROW_CELLS * 2));
  }
  for (size_t cell = 0; cell < image.size() / 2; ++cell) {
    if (image[2 * cell] == 0) {
      faults.push_back({path, cellRow(cell), cellColumn(cell),
                        "character 00h has no form in a screen source; a blank is 20h"});
      return {};
    }
  }
  return image;
}

}  // namespace screens
