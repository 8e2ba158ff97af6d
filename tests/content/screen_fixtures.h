// The small valid screen set under fixtures/, and ways to break it.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content/tools/descriptions.h"
#include "content/tools/screen_rules.h"
#include "content/tools/text.h"
#include "machine/cp437.h"

namespace fixtures {

inline const std::filesystem::path DIRECTORY = CONTENT_FIXTURES;

inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The sources of the set by file name ("menu.screen", "descriptions.txt").
struct ScreenSet {
  std::map<std::string, std::string> files;

  static ScreenSet load() {
    ScreenSet set;
    for (const auto& entry : std::filesystem::directory_iterator(DIRECTORY)) {
      set.files[entry.path().filename().string()] = readFile(entry.path());
    }
    return set;
  }

  void setLines(const std::string& file, const std::vector<std::string>& lines) { files[file] = joinLines(lines); }

  // The file line holding row `row` (1-based) of a layer ("text", "colour").
  size_t layerLine(const std::string& file, const std::string& layer, int row) {
    std::vector<std::string> lines = splitLines(files.at(file));
    size_t at = 0;
    while (lines.at(at) != layer) ++at;
    return at + size_t(row);
  }

  // Replaces the cell at row, column (1-based) of a layer with `replacement`
  // (one UTF-8 character).
  void setCell(const std::string& file, const std::string& layer, int row, int column,
               const std::string& replacement) {
    std::vector<std::string> lines = splitLines(files.at(file));
    std::string& line = lines.at(layerLine(file, layer, row));
    std::vector<char32_t> cells;
    screens::decodeUtf8(line, cells);
    std::string rebuilt;
    for (size_t c = 0; c < cells.size(); ++c) {
      if (int(c) == column) {
        rebuilt += replacement;
      } else {
        pc::appendUtf8(rebuilt, cells[c]);
      }
    }
    line = rebuilt;
    setLines(file, lines);
  }

  void replaceLine(const std::string& file, size_t index, const std::string& with) {
    std::vector<std::string> lines = splitLines(files.at(file));
    lines.at(index) = with;
    setLines(file, lines);
  }

  void replaceText(const std::string& file, const std::string& what, const std::string& with) {
    std::string& text = files.at(file);
    size_t at = text.find(what);
    if (at == std::string::npos) throw std::logic_error("fixture text not found: " + what);
    text.replace(at, what.size(), with);
  }

  // Parses and checks the whole set as the converter does; returns the faults'
  // texts, with the paths as "fixtures/<name>".
  std::vector<std::string> faults() const {
    std::vector<screens::Fault> faults;
    std::vector<screens::ScreenSource> sources;
    for (const auto& [name, text] : files) {
      std::string path = "fixtures/" + name;
      if (name == "descriptions.txt") {
        screens::parseDescriptions(text, path, faults);
      } else {
        sources.push_back(screens::parseScreen(text, path, faults));
      }
    }
    screens::checkScreenSet(sources, "fixtures", faults);
    std::vector<std::string> texts;
    for (const screens::Fault& fault : faults) texts.push_back(fault.text());
    return texts;
  }

  void write(const std::filesystem::path& directory) const {
    std::filesystem::create_directories(directory);
    for (const auto& [name, text] : files) std::ofstream(directory / name, std::ios::binary) << text;
  }
};

// A screen source of `rows` full rows of 'x' in 07h and a last row of
// `lastCells` cells (none: 0).
inline std::string plainScreen(int id, int rows, int lastCells = 0) {
  std::string text = "screen " + std::to_string(id) + "\nlegend\n  . 07\ntext\n";
  std::string colour = "colour\n";
  for (int r = 0; r < rows; ++r) {
    text += "|" + std::string(80, 'x') + "|\n";
    colour += "|" + std::string(80, '.') + "|\n";
  }
  if (lastCells > 0) {
    text += "|" + std::string(size_t(lastCells), 'x') + "|\n";
    colour += "|" + std::string(size_t(lastCells), '.') + "|\n";
  }
  return text + colour;
}

}  // namespace fixtures
