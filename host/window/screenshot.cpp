#include "host/window/screenshot.h"

#include <glib.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace window {
namespace {

std::string timeStamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
  return text;
}

std::vector<png_byte> rgbBytes(const pc::Picture& picture) {
  std::vector<png_byte> bytes;
  bytes.reserve(picture.pixels.size() * 3);
  for (uint32_t pixel : picture.pixels) {
    bytes.push_back(png_byte(pixel >> 16));
    bytes.push_back(png_byte(pixel >> 8));
    bytes.push_back(png_byte(pixel));
  }
  return bytes;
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
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = pc::Picture::WIDTH;
  image.height = pc::Picture::HEIGHT;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes = rgbBytes(picture);
  bool encoded = png_image_write_to_stdio(&image, file.get(), 0, bytes.data(), 0, nullptr);
  bool closed = std::fclose(file.release()) == 0;
  if (!encoded || !closed) {
    std::string reason = !encoded ? image.message : std::strerror(errno);
    std::filesystem::remove(path, error);
    throw std::runtime_error("cannot write " + path.string() + ": " + reason);
  }
  return path;
}

}  // namespace window
