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

class Progress : public capture_test::ScratchTest {
 protected:
  // Runs `command` in the scratch folder on a terminal of its own, its
  // standard streams all there; returns what the terminal was sent.
  std::string onTerminal(const std::string& command) {
    testing_support::PtyProgram program("/bin/sh", winsize{25, 80, 0, 0}, "xterm-256color",
                                        {"-c", "cd '" + path("").string() + "' && " + command});
    if (!program.started()) {
      ADD_FAILURE() << "no pseudo-terminal";
      return "";
    }
    std::string seen;
    int status = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    auto readAll = [&] {
      char buffer[65536];
      for (ssize_t got; (got = ::read(program.master(), buffer, sizeof buffer)) > 0;) seen.append(buffer, size_t(got));
    };
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd fd{program.master(), POLLIN, 0};
      ::poll(&fd, 1, 100);
      readAll();
      if (::waitpid(program.pid(), &status, WNOHANG) == program.pid()) break;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    readAll();
    return seen;
  }
};

TEST_F(Progress, OnATerminalOneLineIsKeptUpToDateAndTakenAwayAtTheEnd) {
  { std::ofstream(path("long.keys")) << longRunKeys(); }
  std::string seen = onTerminal(std::string("exec '") + QUORVIEW_CAPTURE + "' --keys long.keys --record run.webp > out");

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

// An output written to the terminal standard error is on (named by the
// descriptor or by the terminal's own name) comes there whole, with nothing
// said among its bytes.
TEST_F(Progress, OnTheTerminalAnOutputGoesToNothingIsSaid) {
  { std::ofstream(path("long.keys")) << longRunKeys(); }
  const std::string capture = std::string("'") + QUORVIEW_CAPTURE + "' --keys long.keys";
  ASSERT_EQ(std::system(("cd '" + path("").string() + "' && " + capture + " --record run.webp > /dev/null").c_str()), 0);
  const std::string recording = capture_test::readFile(path("run.webp"));
  ASSERT_FALSE(recording.empty());
  // Raw, so that the terminal passes the bytes on as written.
  for (const char* output : {"/dev/stderr", "\"$(tty)\""}) {
    SCOPED_TRACE(output);
    std::string seen = onTerminal("stty raw -echo && exec " + capture + " --record " + output + " > /dev/null");
    EXPECT_EQ(seen.find(PROGRESS), std::string::npos);
    EXPECT_EQ(seen.size(), recording.size());
    EXPECT_TRUE(seen == recording);
  }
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
