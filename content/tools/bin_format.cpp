#include "content/tools/bin_format.h"

#include <algorithm>
#include <set>

#include "content/tools/sauce.h"

namespace screens {

namespace {

// The art in front of the SAUCE record, its comments and the end-of-file
// byte. Where the record's sizes contradict the file, the file is believed:
// the art is all that comes before the record.
std::vector<uint8_t> withoutSauce(const std::vector<uint8_t>& file, const Sauce& sauce, const std::string& path,
                                  std::vector<Fault>& faults, std::vector<Fault>& warnings) {
  if (sauce.dataType != SAUCE_BINARY_TEXT || sauce.fileType * 2 != ROW_CELLS) {
    faults.push_back({path, 0, 0,
                      "its SAUCE record describes data type " + std::to_string(sauce.dataType) + " with " +
                          std::to_string(sauce.fileType * 2) +
                          " columns; a screen is binary text (type 5) of 80 columns"});
    return {};
  }
  size_t end = sauce.artEnd;
  // The end-of-file byte makes the length odd; a last attribute of 1Ah does not.
  if (end % 2 == 1 && file[end - 1] == END_OF_FILE) --end;
  if (sauce.fileSize != 0 && sauce.fileSize != end) {
    warnings.push_back({path, 0, 0,
                        "its SAUCE record gives the art as " + std::to_string(sauce.fileSize) + " bytes, but " +
                            std::to_string(end) + " come before the record; the record's size is ignored"});
  }
  return std::vector<uint8_t>(file.begin(), file.begin() + ptrdiff_t(end));
}

// Symbols for attributes without one of their own (preferredSymbol): letters,
// then punctuation, and only then the symbols kept for light grey and for
// the colours on black.
const std::string& symbolPool() {
  static const std::string pool = [] {
    std::string order = "abcdefghijklmnopqrstuvwxyzGHIJKLMNOPQRSTUVWXYZ#*+=-~:;,^%&@$!?/\\<>()[]{}'\"`_.0123456789ABCDEF";
    for (char c = '!'; c <= '~'; ++c) {
      if (c != '|' && order.find(c) == std::string::npos) order += c;
    }
    return order;
  }();
  return pool;
}

char preferredSymbol(uint8_t attribute) {
  if (attribute == 0x07) return '.';
  if (attribute < 0x10) return "0123456789ABCDEF"[attribute];
  return 0;
}

}  // namespace

std::vector<uint8_t> readBin(const std::vector<uint8_t>& file, const std::string& path, std::vector<Fault>& faults,
                             std::vector<Fault>& warnings) {
  size_t before = faults.size();
  std::optional<Sauce> sauce = readSauce(file, path, warnings);
  std::vector<uint8_t> image = sauce ? withoutSauce(file, *sauce, path, faults, warnings) : file;
  if (faults.size() != before) return {};
  if (image.empty()) {
    faults.push_back({path, 0, 0, "holds no cells"});
  } else if (image.size() % 2 != 0) {
    faults.push_back({path, 0, 0,
                      "its length, " + std::to_string(image.size()) +
                          " bytes, is odd: a .BIN is pairs of character and attribute bytes"});
  } else {
    for (size_t cell = 0; cell < image.size() / 2; ++cell) {
      if (image[2 * cell] == 0) {
        faults.push_back({path, cellRow(cell), cellColumn(cell),
                          "character 00h has no form in a screen source; a blank is 20h"});
        break;
      }
    }
  }
  if (faults.size() != before) return {};
  return image;
}

ScreenSource screenFromImage(const std::vector<uint8_t>& image, const ScreenSource& previous,
                             std::vector<Fault>& faults) {
  ScreenSource screen;
  screen.path = previous.path;
  screen.preamble = previous.preamble;
  screen.id = previous.id;
  screen.image = image;
  std::set<uint8_t> used;
  for (size_t i = 1; i < image.size(); i += 2) used.insert(image[i]);
  if (used.size() > MAX_ATTRIBUTES) {
    faults.push_back({previous.path, 0, 0,
                      "the art uses " + std::to_string(used.size()) + " distinct attributes; a screen source holds at most " +
                          std::to_string(MAX_ATTRIBUTES) + ", one legend symbol each"});
    return screen;
  }
  std::set<char> taken;
  for (const LegendEntry& entry : previous.legend) {
    if (used.erase(entry.attribute)) {
      screen.legend.push_back(entry);
      taken.insert(entry.symbol);
    }
  }
  for (uint8_t attribute : used) {
    char symbol = preferredSymbol(attribute);
    if (!symbol || taken.contains(symbol)) {
      symbol = *std::find_if(symbolPool().begin(), symbolPool().end(), [&](char c) { return !taken.contains(c); });
    }
    taken.insert(symbol);
    screen.legend.push_back({symbol, attribute, attributeName(attribute)});
  }
  screen.complete = true;
  return screen;
}

std::string attributeName(uint8_t attribute) {
  static const char* const colours[16] = {
      "black",     "blue",        "green",        "cyan",        "red",         "magenta",        "brown",  "light grey",
      "dark grey", "bright blue", "bright green", "bright cyan", "bright red", "bright magenta", "yellow", "white"};
  std::string name = colours[attribute & 0x0F];
  if (attribute & 0x70) name += std::string(" on ") + colours[(attribute >> 4) & 0x07];
  if (attribute & 0x80) name += ", blinking";
  return name;
}

}  // namespace screens
