// Screenshots: the picture the stand-in VGA produced (720x400, each pixel as
// the monitor's dot), saved as a PNG file in the user's pictures folder.
#pragma once

#include <ctime>
#include <filesystem>

#include "machine/machine.h"

namespace window {

// The user's pictures folder: XDG_PICTURES_DIR from the environment, else
// as the desktop's settings name it (user-dirs.dirs), else Pictures in the
// home folder.
std::filesystem::path picturesFolder();

// Saves `picture` in `folder` (made if missing) under a name from the local
// time `when`, never over an existing file, and whole or not at all (written
// under a temporary name first); returns the file's path. Throws
// std::runtime_error with a message naming the file when it cannot be saved.
std::filesystem::path saveScreenshot(const pc::Picture& picture, const std::filesystem::path& folder,
                                     std::time_t when);

}  // namespace window
