#include "host/window/screenshot.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <optional>
#include <vector>

#include "test_home.h"
#include "test_png.h"

namespace window {
namespace {

using testing_support::readPng;
using testing_support::testHome;

// Its ring of lines turned, as a scrolled machine's is.
pc::Picture patternPicture() {
  pc::Picture picture;
  picture.scroll(-57);
  for (unsigned y = 0; y < pc::Picture::HEIGHT; ++y)
    for (unsigned x = 0; x < pc::Picture::WIDTH; ++x)
      picture.line(y)[x] = (x * 7 % 256) << 16 | (y * 3 % 256) << 8 | ((x ^ y) & 0xFF);
  return picture;
}

class Screenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = testHome() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

TEST_F(Screenshot, SavesThePictureDotForDot) {
  pc::Picture picture = patternPicture();
  std::filesystem::path path = saveScreenshot(picture, folder / "made" / "on demand", 1700000000);
  EXPECT_EQ(path.parent_path(), folder / "made" / "on demand");
  EXPECT_EQ(path.extension(), ".png");
  EXPECT_EQ(path.filename().string().rfind("quorview-", 0), 0u) << path;
  auto saved = readPng(path);
  ASSERT_TRUE(saved.has_value()) << path;
  EXPECT_TRUE(saved->showsTheSame(picture));
}

TEST_F(Screenshot, NeverOverwritesAnEarlierOne) {
  pc::Picture first = patternPicture(), second;
  std::filesystem::path a = saveScreenshot(first, folder, 1700000000);
  std::filesystem::path b = saveScreenshot(second, folder, 1700000000);
  std::filesystem::path c = saveScreenshot(second, folder, 1700000000);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_NE(a, c);
  auto kept = readPng(a);
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(kept->showsTheSame(first));
  ASSERT_TRUE(readPng(c).has_value());
}

TEST_F(Screenshot, NamesTheFolderWhenItCannotBeMade) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "a file") << "in the way";
  try {
    saveScreenshot(patternPicture(), folder / "a file" / "pictures", 1700000000);
    FAIL() << "saved under a file";
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find((folder / "a file" / "pictures").string()), std::string::npos)
        << failure.what();
  }
}

// A screenshot killed part way (here by the file size limit, as a full disk
// or a crash could cut it) leaves no picture under its name, only a hidden
// temporary file.
TEST_F(Screenshot, CutShortLeavesNoPictureUnderItsName) {
  std::filesystem::create_directories(folder);
  pid_t child = fork();
  if (child == 0) {
    struct rlimit small{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_DFL);
    saveScreenshot(patternPicture(), folder, 1700000000);
    _exit(0);
  }
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the picture fitted in 4 KB";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().rfind("quorview-", 0), std::string::npos) << entry.path();
  }
}

// All cases in one test, in this order: the desktop's settings are read once
// per process, and read again they can add a folder but never drop one.
TEST(PicturesFolder, IsTheEnvironmentsThenTheDesktopsThenPicturesAtHome) {
  unsetenv("XDG_PICTURES_DIR");
  std::filesystem::path settings = testHome() / ".config" / "user-dirs.dirs";
  std::filesystem::remove(settings);
  g_reload_user_special_dirs_cache();
  EXPECT_EQ(picturesFolder(), testHome() / "Pictures");

  std::ofstream(settings) << "# written by the test\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  g_reload_user_special_dirs_cache();
  EXPECT_EQ(picturesFolder(), testHome() / "Bilder");

  setenv("XDG_PICTURES_DIR", (testHome() / "Kuvat").c_str(), 1);
  EXPECT_EQ(picturesFolder(), testHome() / "Kuvat");
  setenv("XDG_PICTURES_DIR", "Kuvat", 1);  // relative: no folder
  EXPECT_EQ(picturesFolder(), testHome() / "Bilder");
  unsetenv("XDG_PICTURES_DIR");
}

}  // namespace
}  // namespace window
