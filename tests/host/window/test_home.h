// The window tests run with a home folder of their own, made before main, so
// screenshots and the desktop's folder settings never touch the user's.
#pragma once

#include <filesystem>

namespace window::testing_support {

const std::filesystem::path& testHome();

}  // namespace window::testing_support
