// What copying the screen as text gives, from the recorder's trace: the
// rows of each frame (--trace-text) a line each, without the blanks each
// ends in, and no blank lines at the end.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace window::testing_support {

inline std::string copiedText(const nlohmann::json& rows) {
  std::string text;
  for (const auto& row : rows) {
    std::string whole = row.get<std::string>();
    std::string_view line = whole;
    for (bool cut = true; cut;) {
      cut = false;
      for (std::string_view blank : {" ", "\xC2\xA0"})  // a space, and code page 437's FFh
        if (line.ends_with(blank)) {
          line.remove_suffix(blank.size());
          cut = true;
        }
    }
    text += line;
    text += '\n';
  }
  while (text.ends_with("\n\n")) text.pop_back();
  return text == "\n" ? "" : text;
}

// Each frame's text, by frame number, from a trace made with --trace-text.
inline std::map<int, std::string> copiedTexts(const std::filesystem::path& trace) {
  std::ifstream lines(trace);
  std::map<int, std::string> texts;
  for (std::string line; std::getline(lines, line);) {
    auto frame = nlohmann::json::parse(line);
    if (frame.contains("rows")) texts[frame["frame"].get<int>()] = copiedText(frame["rows"]);
  }
  return texts;
}

}  // namespace window::testing_support
