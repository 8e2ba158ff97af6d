// Reading back the PNG files the window saves.
#pragma once

#include <filesystem>
#include <optional>

#include "machine/machine.h"

namespace window::testing_support {

// The picture in a 720x400 PNG file; nullopt when it is not one.
std::optional<pc::Picture> readPng(const std::filesystem::path& path);

}  // namespace window::testing_support
