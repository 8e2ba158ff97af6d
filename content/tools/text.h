// Small text helpers of the screen tools: blanks, UTF-8 and code page 437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace screens {

inline bool isBlankChar(char c) { return c == ' ' || c == '\t'; }

inline bool isBlank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

inline std::string_view trimmedEnd(std::string_view text) {
  size_t end = text.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

inline std::string_view trimmed(std::string_view text) {
  text = trimmedEnd(text);
  size_t start = text.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The lines of `text`, without their line ends ("\n" or "\r\n"); a last
// line end starts no further line.
inline std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The most the screen tools read of one input (a screen source, a .BIN, the
// descriptions). The largest screen the program can hold, 64 KiB of cells,
// takes about 140 KB as a source: a longer input is no screen (a device, an
// endless pipe) and is refused once reading passes the limit.
constexpr size_t INPUT_LIMIT = size_t(1) << 20;

// What a fault says of an input that goes on past INPUT_LIMIT.
std::string inputTooLong();

// Appends the code points of `text` to `out`. On malformed UTF-8 (overlong
// forms and surrogates included) returns how many code points came before it.
std::optional<size_t> decodeUtf8(std::string_view text, std::vector<char32_t>& out);

// The code page 437 code that shows `c` (a space is 20h), if there is one.
std::optional<uint8_t> codeFor(char32_t c);

// How a message names a code point: 'x' for printable ASCII, else U+XXXX.
std::string codePointName(char32_t c);

}  // namespace screens
