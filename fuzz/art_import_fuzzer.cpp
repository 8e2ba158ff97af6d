// The .ANS and .XB imports on arbitrary bytes: each reads the input as its
// own format. A file either is refused, every fault naming it, or gives whole
// rows of cells that fit the text window and become a screen source that
// reads back as the same cells.
#include <cstdint>
#include <string>
#include <vector>

#include "content/tools/ansi_format.h"
#include "content/tools/bin_format.h"
#include "content/tools/screen_source.h"
#include "content/tools/xbin_format.h"
#include "fuzz/check.h"

namespace {

const std::string SCREEN_PATH = "document3.screen";
constexpr int DOCUMENT_3 = 3;

using Reader = std::vector<uint8_t> (*)(const std::vector<uint8_t>&, const std::string&,
                                         std::vector<screens::Fault>&, std::vector<screens::Fault>&);

void check(const std::vector<uint8_t>& file, Reader read, const std::string& path) {
  std::vector<screens::Fault> faults, warnings;
  std::vector<uint8_t> image = read(file, path, faults, warnings);
  for (const screens::Fault& fault : faults) FUZZ_REQUIRE(fault.path == path, "fault \"%s\"", fault.text().c_str());
  for (const screens::Fault& warning : warnings) {
    FUZZ_REQUIRE(warning.path == path, "warning \"%s\"", warning.text().c_str());
  }
  FUZZ_REQUIRE(image.empty() == !faults.empty(), "%s: cells and faults disagree", path.c_str());
  if (image.empty()) return;
  FUZZ_REQUIRE(image.size() % (2 * ROW_CELLS) == 0, "%s: %zu bytes are not whole rows", path.c_str(),
               image.size());
  FUZZ_REQUIRE(image.size() <= TEXT_WINDOW_BYTES + 2 * ROW_CELLS, "%s: %zu bytes of cells",
               path.c_str(), image.size());
  for (size_t i = 0; i < image.size(); i += 2) FUZZ_REQUIRE(image[i] != 0, "%s: a character 00h", path.c_str());

  screens::ScreenSource previous;
  previous.path = SCREEN_PATH;
  previous.id = DOCUMENT_3;
  screens::ScreenSource screen = screens::screenFromImage(image, previous, faults);
  if (!faults.empty()) return;
  std::vector<screens::Fault> reread;
  screens::ScreenSource again = screens::parseScreen(screens::formatScreen(screen), SCREEN_PATH, reread);
  FUZZ_REQUIRE(reread.empty(), "%s: the imported screen reads back with \"%s\"", path.c_str(),
               reread.front().text().c_str());
  FUZZ_REQUIRE(again.image == image, "%s: the imported screen reads back as other cells", path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  check(file, screens::readAnsi, "fuzz.ans");
  check(file, screens::readXbin, "fuzz.xb");
  return 0;
}
