// Output files as a hostile user or a full disk meets them: whatever is
// there already, what is written lands whole or not at all.
#include "files/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string writeWhole(const fs::path& target, const std::string& text) {
  try {
    files::OutputFile file(target);
    file.write(text.data(), text.size());
    file.commit();
    return "";
  } catch (const files::WriteError& error) {
    return error.what();
  }
}

mode_t modeOf(const fs::path& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

class OutputFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quorview-files-" + std::to_string(::getpid()) + "-" +
                                       testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // What is in the folder besides the names given: no temporary file is left.
  std::vector<std::string> strayFiles(std::initializer_list<std::string> known) const {
    std::vector<std::string> stray;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename();
      if (std::find(known.begin(), known.end(), name) == known.end()) stray.push_back(name);
    }
    return stray;
  }

  fs::path dir;
};

struct Case {
  const char* what;
  std::function<fs::path(const fs::path& dir)> prepare;  // makes what is there and returns the target
  std::string error;                                     // "": written; else the message's end
  std::function<void(const fs::path& dir)> check;        // what must hold afterwards
};

TEST_F(OutputFiles, MeetWhateverIsThereAsAUserExpects) {
  const Case cases[] = {
      {"a new file", [](const fs::path& d) { return d / "new"; }, "",
       [](const fs::path& d) {
         mode_t mask = ::umask(0);
         ::umask(mask);
         EXPECT_EQ(readFile(d / "new"), "made");
         EXPECT_EQ(modeOf(d / "new") & 07777, 0666 & ~mask);
       }},
      {"an existing file keeps its permissions",
       [](const fs::path& d) {
         writeFile(d / "old", "before, and longer than after");
         ::chmod((d / "old").c_str(), 0640);
         return d / "old";
       },
       "",
       [](const fs::path& d) {
         EXPECT_EQ(readFile(d / "old"), "made");
         EXPECT_EQ(modeOf(d / "old") & 07777, 0640u);
       }},
      {"a symbolic link is written through to its target",
       [](const fs::path& d) {
         fs::create_directories(d / "real");
         writeFile(d / "real" / "file", "before");
         fs::create_symlink("real/file", d / "link");
         return d / "link";
       },
       "",
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "link"));
         EXPECT_EQ(readFile(d / "real" / "file"), "made");
       }},
      {"a dangling link makes its target",
       [](const fs::path& d) {
         fs::create_symlink("target", d / "link");
         return d / "link";
       },
       "",
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "link"));
         EXPECT_EQ(readFile(d / "target"), "made");
       }},
      {"the null device is written in place", [](const fs::path&) { return fs::path("/dev/null"); }, "",
       [](const fs::path&) { EXPECT_TRUE(S_ISCHR(modeOf("/dev/null"))); }},
      {"a full device fails and stays a device", [](const fs::path&) { return fs::path("/dev/full"); },
       "cannot write /dev/full: No space left on device",
       [](const fs::path&) { EXPECT_TRUE(S_ISCHR(modeOf("/dev/full"))); }},
      {"a file named like a temporary one is left alone",
       [](const fs::path& d) {
         writeFile(d / "out.part", "someone's");
         writeFile(d / ".out.part", "someone's");
         return d / "out";
       },
       "",
       [](const fs::path& d) {
         EXPECT_EQ(readFile(d / "out.part"), "someone's");
         EXPECT_EQ(readFile(d / ".out.part"), "someone's");
         EXPECT_EQ(readFile(d / "out"), "made");
       }},
      {"a directory", [](const fs::path& d) { fs::create_directories(d / "folder"); return d / "folder"; },
       "folder: Is a directory", [](const fs::path& d) { EXPECT_TRUE(fs::is_directory(d / "folder")); }},
      {"a missing folder", [](const fs::path& d) { return d / "missing" / "file"; },
       "missing/file: No such file or directory", [](const fs::path&) {}},
      {"a loop of links",
       [](const fs::path& d) {
         fs::create_symlink("b", d / "a");
         fs::create_symlink("a", d / "b");
         return d / "a";
       },
       "a: Too many levels of symbolic links", [](const fs::path&) {}},
      {"a name too long", [](const fs::path& d) { return d / std::string(300, 'n'); }, ": File name too long",
       [](const fs::path&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path target = c.prepare(dir);
    std::string checkError;
    try {
      files::checkWritable(target);
    } catch (const files::WriteError& error) {
      checkError = error.what();
    }
    std::string error = writeWhole(target, "made");
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(checkError, "");
    } else {
      EXPECT_TRUE(error.ends_with(c.error)) << error;
      if (target != "/dev/full") {
        EXPECT_EQ(checkError, error) << "the check before writing says the same";
      }
    }
    c.check(dir);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
    }
  }
}

TEST_F(OutputFiles, APipeIsWrittenInPlace) {
  fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readFile(fifo); });
  EXPECT_EQ(writeWhole(fifo, "through the pipe"), "");
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
}

// A disk that fills up part way, as a file size limit does it.
TEST_F(OutputFiles, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
  writeFile(dir / "picture", "the old picture");
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error = writeWhole(dir / "picture", std::string(100'000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(error, "cannot write " + (dir / "picture").string() + ": File too large");
  EXPECT_EQ(readFile(dir / "picture"), "the old picture");
  EXPECT_EQ(strayFiles({"picture"}), std::vector<std::string>{});
}

TEST_F(OutputFiles, AnUncommittedFileLeavesTheOldOne) {
  writeFile(dir / "trace", "kept");
  {
    files::OutputFile file(dir / "trace");
    file.write("half", 4);
  }
  EXPECT_EQ(readFile(dir / "trace"), "kept");
  EXPECT_EQ(strayFiles({"trace"}), std::vector<std::string>{});
}

TEST_F(OutputFiles, IdentityTellsTheSameFileByAnyName) {
  writeFile(dir / "file", "x");
  fs::create_symlink("file", dir / "link");
  fs::create_hard_link(dir / "file", dir / "hard");
  fs::create_directories(dir / "sub");
  std::string file = files::fileIdentity(dir / "file");
  EXPECT_EQ(files::fileIdentity(dir / "link"), file);
  EXPECT_EQ(files::fileIdentity(dir / "hard"), file);
  EXPECT_EQ(files::fileIdentity(dir / "sub" / ".." / "file"), file);
  EXPECT_NE(files::fileIdentity(dir / "sub"), file);
  EXPECT_EQ(files::fileIdentity(dir / "new"), files::fileIdentity(dir / "sub" / ".." / "new"));
  EXPECT_NE(files::fileIdentity(dir / "new"), files::fileIdentity(dir / "other"));
}

}  // namespace
