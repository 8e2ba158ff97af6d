// The .BIN import on arbitrary bytes: a file it accepts becomes a screen source
// whose legend names every attribute, which reads back as the same cells, so
// exporting it again gives the same .BIN; every fault names the file.
#include <cstdint>
#include <string>
#include <vector>

#include "content/tools/bin_format.h"
#include "content/tools/screen_source.h"
#include "fuzz/check.h"

namespace {

const std::string PATH = "fuzz.bin";
const std::string SCREEN_PATH = "document3.screen";
constexpr int DOCUMENT_3 = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  std::vector<screens::Fault> faults;
  std::vector<screens::Fault> warnings;
  std::vector<uint8_t> image = screens::readBin(file, PATH, faults, warnings);
  for (const screens::Fault& fault : faults) FUZZ_REQUIRE(fault.path == PATH, "fault \"%s\"", fault.text().c_str());
  FUZZ_REQUIRE(image.empty() == !faults.empty(), "cells and faults disagree");
  if (image.empty()) return 0;
  FUZZ_REQUIRE(image.size() % 2 == 0 && image.size() <= file.size(), "%zu bytes of cells", image.size());

  screens::ScreenSource previous;
  previous.path = SCREEN_PATH;
  previous.id = DOCUMENT_3;
  screens::ScreenSource screen = screens::screenFromImage(image, previous, faults);
  if (!faults.empty()) return 0;
  std::string text = screens::formatScreen(screen);
  std::vector<screens::Fault> reread;
  screens::ScreenSource again = screens::parseScreen(text, SCREEN_PATH, reread);
  FUZZ_REQUIRE(reread.empty(), "the imported screen reads back with \"%s\"", reread.front().text().c_str());
  FUZZ_REQUIRE(again.image == image, "the imported screen reads back as other cells");
  return 0;
}
