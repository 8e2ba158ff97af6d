// A long run shows how far it has gone on one line of the terminal its
// standard error is, kept up to date and taken away at the end; into a pipe
// or a file it says nothing, and standard output never carries it.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "../../support/pty_program.h"
#include "capture_support.h"

namespace {

// Long enough to be seen: the selection glides down and up four hundred
// times, every frame of it recorded, the recording growing as it goes.
std::string longRunKeys() {
  std::string keys = "wait 100\n";
  for (int i = 0; i < 200; ++i) keys += "tap Down\nwait 18\ntap Up\nwait 18\n";
  return keys;
}
constexpr const char* PROGRESS = "quorview-capture: frame ";

class Progress : public capture_test::ScratchTest {};

TEST_F(Progress, OnATerminalOneLineIsKeptUpToDateAndTakenAwayAtTheEnd) {
  { std::ofstream(path("long.keys")) << longRunKeys(); }
  std::string command = std::string("exec '") + QUORVIEW_CAPTURE + "' --keys long.keys --record run.webp > out";
  testing_support::PtyProgram program("/bin/sh", winsize{25, 80, 0, 0}, "xterm-256color", {"-c", "cd '" + path("").string() + "' && " + command});
  ASSERT_TRUE(program.started());
  std::string seen;
  int status = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fd{program.master(), POLLIN, 0};
    ::poll(&fd, 1, 100);
    char buffer[4096];
    for (ssize_t got; (got = ::read(program.master(), buffer, sizeof buffer)) > 0;) seen.append(buffer, size_t(got));
    if (::waitpid(program.pid(), &status, WNOHANG) == program.pid()) break;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  char buffer[4096];
  for (ssize_t got; (got = ::read(program.master(), buffer, sizeof buffer)) > 0;) seen.append(buffer, size_t(got));

  std::regex line(R"(\r\x1b\[Kquorview-capture: frame (\d+), (\d+) frames/s, (\d+\.\d) MB written)");
  std::vector<unsigned long> frames;
  for (auto it = std::sregex_iterator(seen.begin(), seen.end(), line); it != std::sregex_iterator(); ++it) {
    frames.push_back(std::stoul((*it)[1]));
  }
  ASSERT_GE(frames.size(), 2u) << "the line is written again as the run goes: " << seen;
  EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end())) << seen;
  EXPECT_EQ(seen.find('\n'), std::string::npos) << "one line, never a new one: " << seen;
  EXPECT_TRUE(seen.ends_with("\r\x1b[K")) << "taken away at the end: " << seen;
  EXPECT_EQ(capture_test::readFile(path("out")).find(PROGRESS), std::string::npos) << "never on standard output";
}

TEST_F(Progress, IntoAPipeOrAFileNothingIsSaid) {
  { std::ofstream(path("long.keys")) << longRunKeys(); }
  for (const char* errors : {"2> errors", "2>&1 | cat > errors"}) {
    std::string command = "cd '" + path("").string() + "' && '" + QUORVIEW_CAPTURE +
                          "' --keys long.keys --record run.webp > /dev/null " + errors;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(capture_test::readFile(path("errors")), "") << command;
  }
}

}  // namespace
