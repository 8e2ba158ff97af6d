#include "files/excerpt.h"

#include <cstdint>
#include <cstdio>

namespace files {
namespace {

// The length of the UTF-8 sequence at the start of `text` if it is a
// printable character beyond ASCII (U+00A0 on), else 0.
size_t printableSequence(std::string_view text) {
  auto lead = uint8_t(text[0]);
  size_t length = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || length > text.size()) return 0;
  char32_t c = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    auto next = uint8_t(text[k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  static const char32_t smallest[] = {0, 0, 0xA0, 0x800, 0x10000};
  if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string excerpt(std::string_view text) {
  std::string out = "\"";
  size_t characters = 0;
  size_t at = 0;
  for (; at < text.size() && characters < EXCERPT_CHARACTERS; ++characters) {
    auto byte = uint8_t(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      if (byte == '"' || byte == '\\') out += '\\';
      out += char(byte);
      ++at;
    } else if (size_t length = byte >= 0x80 ? printableSequence(text.substr(at)) : 0) {
      out += text.substr(at, length);
      at += length;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(byte));
      out += escaped;
      ++at;
    }
  }
  out += '"';
  if (at < text.size()) out += "...";
  return out;
}

}  // namespace files
