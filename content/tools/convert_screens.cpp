// The screen converter, run by the build: reads the screen sources and the
// menu descriptions, refuses content the program cannot show, and writes the
// program's constant screen data as C++ source.
//
//   quorview-convert-screens OUTPUT.cpp DESCRIPTIONS.txt SCREEN.screen...
//
// Faults go to standard error as "path:row:column: message", with the paths
// as given; any fault leaves OUTPUT.cpp alone and ends with status 1.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "content/tools/descriptions.h"
#include "content/tools/screen_data.h"
#include "content/tools/screen_rules.h"

namespace {

bool writeFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::path temporary = file;
  temporary += ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: quorview-convert-screens OUTPUT.cpp DESCRIPTIONS.txt SCREEN.screen...\n";
    return 2;
  }
  using namespace screens;
  std::vector<Fault> faults;
  std::string descriptionsPath = argv[2];
  std::optional<std::string> descriptions;
  if (auto text = readTextFile(descriptionsPath, descriptionsPath, faults)) {
    descriptions = parseDescriptions(*text, descriptionsPath, faults);
  }
  std::vector<ScreenSource> sources;
  for (int i = 3; i < argc; ++i) {
    if (auto text = readTextFile(argv[i], argv[i], faults)) sources.push_back(parseScreen(*text, argv[i], faults));
  }
  std::string directory = std::filesystem::path(descriptionsPath).parent_path().generic_string();
  auto screens = checkScreenSet(sources, directory.empty() ? "." : directory, faults);
  for (const Fault& fault : faults) std::cerr << fault.text() << "\n";
  if (!faults.empty()) return 1;
  if (!writeFile(argv[1], generateScreenData(screens, *descriptions))) {
    std::cerr << argv[1] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
