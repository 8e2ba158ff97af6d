// The recorder's key-script parser on arbitrary text. A script it accepts is
// well formed (events in frame order, within the script's length, each key
// pressed only while up and released only while down) and reads back the same
// when written out again; a script it refuses is refused with a message that
// names the source and line.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "host/capture/key_script.h"
#include "host/capture/usage_error.h"

namespace {

constexpr std::string_view SOURCE = "fuzz.keys";

std::string written(const capture::KeyScript& script) {
  std::string text;
  uint64_t at = 0;
  for (const capture::KeyEvent& event : script.events) {
    if (event.frame > at) text += "wait " + std::to_string(event.frame - at) + "\n";
    at = event.frame;
    text += std::string(event.press ? "press " : "release ") + std::string(pc::keyName(event.key)) + "\n";
  }
  if (script.length > at) text += "wait " + std::to_string(script.length - at) + "\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  capture::KeyScript script;
  try {
    script = capture::parseKeyScript(text, SOURCE);
  } catch (const capture::UsageError& error) {
    std::string_view message = error.what();
    FUZZ_REQUIRE(message.starts_with(std::string(SOURCE) + ":"), "message \"%s\"", error.what());
    return 0;
  }
  std::array<bool, pc::KEY_COUNT> held{};
  uint64_t previous = 0;
  for (const capture::KeyEvent& event : script.events) {
    FUZZ_REQUIRE(event.frame >= previous && event.frame <= script.length, "event at frame %llu",
                 (unsigned long long)event.frame);
    FUZZ_REQUIRE(unsigned(event.key) < pc::KEY_COUNT, "key %u", unsigned(event.key));
    FUZZ_REQUIRE(held[unsigned(event.key)] != event.press, "%s twice", std::string(pc::keyName(event.key)).c_str());
    held[unsigned(event.key)] = event.press;
    previous = event.frame;
  }
  capture::KeyScript again = capture::parseKeyScript(written(script), SOURCE);
  FUZZ_REQUIRE(again.events == script.events && again.length == script.length, "the script reads back otherwise");
  return 0;
}
