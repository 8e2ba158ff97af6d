// The screen converter's readers on arbitrary text: the .screen parser with
// the program's rules for the screen, and the descriptions file. A screen
// read without a fault is written out again and reads back the same, and its
// written form is stable; every fault names the file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content/tools/descriptions.h"
#include "content/tools/screen_rules.h"
#include "content/tools/screen_source.h"
#include "fuzz/check.h"

namespace {

const std::string PATH = "fuzz.screen";
constexpr size_t BANNER_BYTES = 1760;

void requireNamed(const std::vector<screens::Fault>& faults) {
  for (const screens::Fault& fault : faults) {
    FUZZ_REQUIRE(fault.path == PATH && !fault.message.empty() && fault.row >= 0 && fault.column >= 0,
                 "fault \"%s\"", fault.text().c_str());
  }
}

bool sameLegend(const screens::ScreenSource& a, const screens::ScreenSource& b) {
  if (a.legend.size() != b.legend.size()) return false;
  for (size_t i = 0; i < a.legend.size(); ++i) {
    if (a.legend[i].symbol != b.legend[i].symbol || a.legend[i].attribute != b.legend[i].attribute ||
        a.legend[i].comment != b.legend[i].comment)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<screens::Fault> faults;
  std::optional<std::string> strip = screens::parseDescriptions(text, PATH, faults);
  requireNamed(faults);
  FUZZ_REQUIRE(strip.has_value() == faults.empty(), "descriptions and faults disagree");
  if (strip) FUZZ_REQUIRE(strip->size() == 480, "a strip of %zu characters", strip->size());

  faults.clear();
  screens::ScreenSource screen = screens::parseScreen(text, PATH, faults);
  requireNamed(faults);
  FUZZ_REQUIRE(screen.complete == faults.empty(), "complete and faults disagree");
  if (!screen.complete) return 0;
  FUZZ_REQUIRE(screen.id >= 0 && screen.id < SCREEN_COUNT && !screen.image.empty() &&
                   screen.image.size() % 2 == 0,
               "screen %d of %zu bytes", screen.id, screen.image.size());

  screens::checkScreen(screen, BANNER_BYTES, faults);
  requireNamed(faults);
  screens::rowCountFor(screen.id, screen.image.size(), BANNER_BYTES);

  std::string formatted = screens::formatScreen(screen);
  std::vector<screens::Fault> reread;
  screens::ScreenSource again = screens::parseScreen(formatted, PATH, reread);
  FUZZ_REQUIRE(reread.empty(), "the written screen reads back with \"%s\"", reread.front().text().c_str());
  FUZZ_REQUIRE(again.id == screen.id && again.image == screen.image && sameLegend(again, screen) &&
                   again.preamble == screen.preamble,
               "the written screen reads back otherwise");
  FUZZ_REQUIRE(screens::formatScreen(again) == formatted, "the written form is not stable");
  return 0;
}
