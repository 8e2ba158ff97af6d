#include "content/tools/text.h"

#include <cstdio>
#include <unordered_map>

#include "files/input_file.h"
#include "machine/cp437.h"

namespace screens {

std::optional<size_t> decodeUtf8(std::string_view text, std::vector<char32_t>& out) {
  size_t start = out.size();
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = text[i];
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return out.size() - start;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      unsigned char next = text[i + k];
      if ((next & 0xC0) != 0x80) return out.size() - start;
      c = (c << 6) | (next & 0x3F);
    }
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return out.size() - start;
    out.push_back(c);
    i += length;
  }
  return std::nullopt;
}

std::optional<uint8_t> codeFor(char32_t c) {
  static const std::unordered_map<char32_t, uint8_t> codes = [] {
    std::unordered_map<char32_t, uint8_t> map;
    // From 01h on: 00h shows as a blank too, and a blank is always 20h.
    for (unsigned code = 1; code < 256; ++code) map.emplace(pc::cp437ToUnicode(uint8_t(code)), uint8_t(code));
    return map;
  }();
  auto found = codes.find(c);
  if (found == codes.end()) return std::nullopt;
  return found->second;
}

std::string codePointName(char32_t c) {
  if (c > ' ' && c < 0x7F) return std::string("'") + char(c) + "'";
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", unsigned(c));
  return name;
}

std::string inputTooLong() {
  return "goes on past " + files::sizeName(INPUT_LIMIT) + ", more than any screen's file holds";
}

}  // namespace screens
