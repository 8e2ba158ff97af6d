#include "content/tools/descriptions.h"

#include <algorithm>

#include "content/tools/text.h"

namespace screens {

std::optional<std::string> parseDescriptions(std::string_view text, const std::string& path,
                                             std::vector<Fault>& faults) {
  size_t before = faults.size();
  std::vector<std::string_view> lines = linesOf(text);
  if (lines.size() != MENU_DESCRIPTION_COUNT) {
    int line = int(std::min<size_t>(lines.size(), MENU_DESCRIPTION_COUNT)) + 1;
    faults.push_back({path, line, 1,
                      "the file has " + std::to_string(lines.size()) +
                          " lines; it holds exactly six, one description per menu entry"});
  }
  std::string strip;
  for (size_t i = 0; i < lines.size(); ++i) {
    int line = int(i) + 1;
    std::string_view bare = trimmed(lines[i]);
    int indent = bare.empty() ? 0 : int(bare.data() - lines[i].data());
    std::vector<char32_t> characters;
    if (std::optional<size_t> bad = decodeUtf8(bare, characters)) {
      faults.push_back({path, line, indent + int(*bad) + 1, "not valid UTF-8"});
      continue;
    }
    if (characters.size() > MENU_DESCRIPTION_LENGTH) {
      faults.push_back({path, line, indent + int(MENU_DESCRIPTION_LENGTH) + 1,
                        "the description has " + std::to_string(characters.size()) +
                            " characters; it must fit the 80 columns of its line"});
      continue;
    }
    std::string centred((MENU_DESCRIPTION_LENGTH - characters.size() + 1) / 2, ' ');
    for (size_t c = 0; c < characters.size(); ++c) {
      std::optional<uint8_t> code = codeFor(characters[c]);
      if (!code) {
        faults.push_back({path, line, indent + int(c) + 1, codePointName(characters[c]) + " has no code page 437 code"});
        break;
      }
      centred += char(*code);
    }
    centred.resize(MENU_DESCRIPTION_LENGTH, ' ');
    strip += centred;
  }
  if (faults.size() != before) return std::nullopt;
  return strip;
}

}  // namespace screens

