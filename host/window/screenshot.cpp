#include "host/window/screenshot.h"

#include <glib.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "files/output_file.h"
#include "png/png_file.h"

namespace window {
namespace {

std::string timeStamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
  return text;
}

}  // namespace

std::filesystem::path picturesFolder() {
  // As the desktop's own programs take it: a relative path is no folder.
  const char* named = std::getenv("XDG_PICTURES_DIR");
  if (named && std::filesystem::path(named).is_absolute()) return named;
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) return folder;
  return std::filesystem::path(g_get_home_dir()) / "Pictures";
}

std::filesystem::path saveScreenshot(const pc::Picture& picture, const std::filesystem::path& folder,
                                     std::time_t when) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot make the folder " + folder.string() + ": " + error.message());
  std::string stamp = timeStamp(when);
  return files::writeNewFile(
      folder,
      [&](int attempt) { return "quorview-" + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : "") + ".png"; },
      [&](std::FILE* file, const std::filesystem::path& name) { pngfile::write(file, name.string(), picture); });
}

}  // namespace window
