// A picture of the stand-in PC as an 8-bit RGB PNG file.
#pragma once

#include <filesystem>

#include "machine/machine.h"

namespace capture {

// Throws std::runtime_error naming the file when it cannot be written.
void writePng(const std::filesystem::path& path, const pc::Picture& picture);

}  // namespace capture
