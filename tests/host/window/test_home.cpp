#include "test_home.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace window::testing_support {
namespace {

std::filesystem::path makeHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorview-window-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a home folder for the tests");
  std::filesystem::path home = pattern;
  std::filesystem::create_directories(home / ".config");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  unsetenv("XDG_PICTURES_DIR");
  return home;
}

const std::filesystem::path HOME = makeHome();

// The folder goes when the tests end.
struct Remover {
  ~Remover() {
    std::error_code ignored;
    std::filesystem::remove_all(HOME, ignored);
  }
} remover;

}  // namespace

const std::filesystem::path& testHome() { return HOME; }

}  // namespace window::testing_support
