// Pictures of the stand-in PC as PNG files: 8-bit RGB, or a palette image of
// as few bits a pixel as the picture's colours allow.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "machine/machine.h"

namespace pngfile {

// `pixels`: width x height of 0x00RRGGBB, row-major. Both throw
// std::runtime_error naming the file and the reason when it cannot be
// written; the one given a path writes the file whole or not at all, as
// files::OutputFile does.
void write(const std::filesystem::path& path, unsigned width, unsigned height, const uint32_t* pixels);
void write(std::FILE* file, const std::string& name, unsigned width, unsigned height, const uint32_t* pixels);

inline void write(const std::filesystem::path& path, const pc::Picture& picture) {
  write(path, pc::Picture::WIDTH, pc::Picture::HEIGHT, picture.pixels.data());
}

}  // namespace pngfile
