// Inputs read against a limit: whatever a path names (a file, a device, an
// endless pipe), reading stops just past the limit.
#include "files/input_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t LIMIT = 100'000;

class Inputs : public files_test::ScratchFolderTest {
 protected:
  fs::path fileOf(size_t bytes) const {
    fs::path file = dir / (std::to_string(bytes) + ".bin");
    std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
    return file;
  }
};

TEST_F(Inputs, AreReadWholeUpToTheLimitAndRefusedPastIt) {
  struct Case {
    const char* what;
    fs::path path;
    bool tooLong;
    int error;
    size_t bytes;
  };
  const Case cases[] = {
      {"an empty file", fileOf(0), false, 0, 0},
      {"a file of the limit", fileOf(LIMIT), false, 0, LIMIT},
      {"a file one byte longer", fileOf(LIMIT + 1), true, 0, LIMIT + 1},
      {"a far longer file", fileOf(LIMIT * 20), true, 0, LIMIT + 1},
      {"a device that never ends", "/dev/zero", true, 0, LIMIT + 1},
      {"a directory", dir, false, EISDIR, 0},
      {"a missing file", dir / "missing", false, ENOENT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files::Input input = files::readInput(c.path, LIMIT);
    EXPECT_EQ(input.tooLong, c.tooLong);
    EXPECT_EQ(input.error, c.error);
    EXPECT_EQ(input.whole(), !c.tooLong && c.error == 0);
    EXPECT_EQ(input.bytes.size(), c.bytes);
  }
}

TEST_F(Inputs, AnEndlessPipeIsReadNoFurtherThanTheLimit) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([fd = ends[1]] {
    std::string chunk(4096, 'w');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    ::close(fd);
  });
  files::Input input = files::readInput(ends[0], LIMIT);
  ::close(ends[0]);  // the writer sees a broken pipe and stops
  writer.join();
  std::signal(SIGPIPE, previous);
  EXPECT_TRUE(input.tooLong);
  EXPECT_EQ(input.bytes.size(), LIMIT + 1);
}

TEST(InputLimits, AreNamedInTheirLargestWholeUnit) {
  EXPECT_EQ(files::sizeName(size_t(16) << 20), "16 MiB");
  EXPECT_EQ(files::sizeName(64 * 1024), "64 KiB");
  EXPECT_EQ(files::sizeName(1000), "1000 bytes");
}

}  // namespace
