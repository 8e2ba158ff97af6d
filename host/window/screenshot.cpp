#include "host/window/screenshot.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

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

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Opens a new file, never one that exists ("x"): the first free name of
// quorview-STAMP.png, quorview-STAMP-2.png, ...
std::unique_ptr<std::FILE, FileCloser> createNew(const std::filesystem::path& folder,
                                                 const std::string& stamp, std::filesystem::path* path) {
  for (int attempt = 1;; ++attempt) {
    std::string name = "quorview-" + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : "") + ".png";
    *path = folder / name;
    if (std::FILE* file = std::fopen(path->c_str(), "wbx")) return std::unique_ptr<std::FILE, FileCloser>(file);
    if (errno != EEXIST) throw std::runtime_error("cannot create " + path->string() + ": " + std::strerror(errno));
  }
}

}  // namespace

std::filesystem::path picturesFolder() {
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES)) return folder;
  return std::filesystem::path(g_get_home_dir()) / "Pictures";
}

std::filesystem::path saveScreenshot(const pc::Picture& picture, const std::filesystem::path& folder,
                                     std::time_t when) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot make the folder " + folder.string() + ": " + error.message());

  std::filesystem::path path;
  auto file = createNew(folder, timeStamp(when), &path);
  try {
    pngfile::write(file.get(), path.string(), picture);
  } catch (const std::runtime_error&) {
    file.reset();
    std::filesystem::remove(path, error);
    throw;
  }
  if (std::fclose(file.release()) != 0) {
    std::string reason = std::strerror(errno);
    std::filesystem::remove(path, error);
    throw std::runtime_error("cannot write " + path.string() + ": " + reason);
  }
  return path;
}

}  // namespace window
