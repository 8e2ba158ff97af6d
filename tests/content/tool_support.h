// Running the screen tools as a user does, in a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/content/screen_fixtures.h"

namespace fixtures {

struct CommandRun {
  int status;
  std::string errors;
};

// Runs `command` in `directory` with its standard error kept.
inline CommandRun runIn(const std::filesystem::path& directory, const std::string& command) {
  std::string line = "cd '" + directory.string() + "' && " + command + " 2> errors.txt";
  int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(directory / "errors.txt")};
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& file) {
  std::string text = readFile(file);
  return std::vector<uint8_t>(text.begin(), text.end());
}

inline void writeBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A scratch directory of its own for each test.
class ScratchTest : public testing::Test {
 protected:
  void SetUp() override {
    // A name made anew each time (mkdtemp), so that two runs of the same
    // test at once, from two builds, never share or remove each other's files.
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string pattern = (std::filesystem::temp_directory_path() /
                           ("quorview-" + std::string(test->test_suite_name()) + "-" + test->name() + "-XXXXXX"))
                              .string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
    directory = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  std::filesystem::path directory;
};

}  // namespace fixtures
