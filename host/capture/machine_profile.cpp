#include "host/capture/machine_profile.h"

#include <charconv>

namespace pc {

namespace {

std::optional<unsigned> hexDigits(std::string_view text, size_t digits) {
  if (text.size() != digits) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool applySetting(MachineProfile& profile, std::string_view key, std::string_view value) {
  if (key == "dcc") {
    if (value == "none") {
      profile.displayCode.reset();
      return true;
    }
    auto code = hexDigits(value, 2);
    if (code) profile.displayCode = uint8_t(*code);
    return code.has_value();
  }
  if (key == "dosax" || key == "winax") {
    auto ax = hexDigits(value, 4);
    if (ax) (key == "dosax" ? profile.dosVersionAx : profile.windowsAx) = uint16_t(*ax);
    return ax.has_value();
  }
  if (key == "desqview") {
    if (value != "0" && value != "1") return false;
    profile.desqview = value == "1";
    return true;
  }
  if (value != "set" && value != "null") return false;
  profile.multiplexVectorSet = value == "set";
  return true;
}

std::string_view expectedValue(std::string_view key) {
  if (key == "dcc") return "two hex digits or none";
  if (key == "desqview") return "0 or 1";
  if (key == "int2f") return "set or null";
  return "four hex digits";
}

}  // namespace

std::optional<MachineProfile> parseMachineProfile(std::string_view list, std::string* error) {
  auto fail = [error](std::string message) -> std::optional<MachineProfile> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  std::optional<MachineProfile> parsed(std::in_place);
  MachineProfile& profile = *parsed;
  if (list.empty()) return parsed;
  for (;;) {
    size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    size_t equals = item.find('=');
    if (equals == std::string_view::npos)
      return fail("machine setting '" + std::string(item) + "' is not key=value");
    std::string_view key = item.substr(0, equals), value = item.substr(equals + 1);
    if (key != "dcc" && key != "dosax" && key != "desqview" && key != "int2f" && key != "winax")
      return fail("unknown machine key '" + std::string(key) + "' (dcc, dosax, desqview, int2f, winax)");
    if (!applySetting(profile, key, value))
      return fail("bad value '" + std::string(value) + "' for machine key " + std::string(key) + ": expected " +
                  std::string(expectedValue(key)));
    if (comma == std::string_view::npos) return parsed;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace pc
