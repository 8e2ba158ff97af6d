// Inputs read against a limit. Every file the tools read (a key script, a
// screen source, a .BIN, the menu's descriptions) has a size no real one
// comes near; reading stops just past it, so a device or an endless pipe
// named by mistake is refused in bounded memory instead of filling it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace files {

struct Input {
  std::string bytes;     // all of it, when read whole
  int error = 0;         // the system's reason when it could not be read
  bool tooLong = false;  // it goes on past the limit: `bytes` is not all of it
  bool whole() const { return error == 0 && !tooLong; }
};

// Reads `fd` to its end (a pipe or a device too), but no more than one byte
// past `limit`. The descriptor stays open.
Input readInput(int fd, size_t limit);

// Opens `file` and reads it as above.
Input readInput(const std::filesystem::path& file, size_t limit);

// How a message names a limit: "16 MiB", "64 KiB", "100 bytes".
std::string sizeName(size_t bytes);

}  // namespace files
