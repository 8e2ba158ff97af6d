// Pictures of the stand-in PC as PNG files: 8-bit RGB, or a palette image of
// as few bits a pixel as the picture's colours allow.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "machine/machine.h"

namespace pngfile {

// `pixels`: width x height of 0x00RRGGBB, row-major. Each throws
// std::runtime_error naming the file and the reason when it cannot be
// written; those given a path write the file whole or not at all, as
// files::OutputFile does.
void write(const std::filesystem::path& path, unsigned width, unsigned height, const uint32_t* pixels);
// The picture's rows top to bottom, wherever its ring keeps them.
void write(const std::filesystem::path& path, const pc::Picture& picture);
void write(std::FILE* file, const std::string& name, const pc::Picture& picture);

}  // namespace pngfile
