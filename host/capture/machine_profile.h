// The recorder's --machine option: how the stand-in BIOS and DOS are to
// answer the program's environment checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "machine/profile.h"

namespace pc {

// "key=value,key=value" as the recorder's --machine option takes it. On a
// malformed list returns nullopt and puts a message naming the fault in *error.
std::optional<MachineProfile> parseMachineProfile(std::string_view list, std::string* error);

}  // namespace pc
