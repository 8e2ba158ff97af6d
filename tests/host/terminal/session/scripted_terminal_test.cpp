// quorview in a terminal played by the test over a pty: one that answers the
// queries as a sixel terminal, or as kitty does (graphics and the keyboard
// protocol), sees the picture in pixels, and still gets the farewell as text;
// one that answers nothing gets cells in 24-bit colour, and keys are taken.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/pty_program.h"

namespace terminal::testing_support {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto LIMIT = 30s;

// 100 by 30 cells of 10 by 20 pixels.
class ScriptedTerminal {
 public:
  explicit ScriptedTerminal(const char* term = "xterm-256color") : program_{QUORVIEW_PROGRAM, SIZE, term} {
    if (!program_.started()) throw std::runtime_error("no pty");
  }

  // Reads until `text` has come after `from`; the position after it, or nullopt.
  std::optional<size_t> waitFor(const std::string& text, size_t from = 0) {
    for (Clock::time_point deadline = Clock::now() + LIMIT;;) {
      size_t at = seen.find(text, from);
      if (at != std::string::npos) return at + text.size();
      if (Clock::now() >= deadline || !readSome()) return std::nullopt;
    }
  }

  void send(const std::string& bytes) { (void)!write(program_.master(), bytes.data(), bytes.size()); }

  std::optional<int> waitForExit() {
    for (Clock::time_point deadline = Clock::now() + LIMIT; Clock::now() < deadline;) {
      readSome();
      int raw = 0;
      if (waitpid(program_.pid(), &raw, WNOHANG) == program_.pid()) {
        while (readSome()) {
        }
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      }
    }
    return std::nullopt;
  }

  std::string seen;

 private:
  bool readSome() {
    pollfd input{program_.master(), POLLIN, 0};
    if (poll(&input, 1, 50) <= 0) return true;
    char buffer[65536];
    ssize_t n = read(program_.master(), buffer, sizeof buffer);
    if (n <= 0) return false;  // the other side is gone
    seen.append(buffer, size_t(n));
    return true;
  }

  static constexpr winsize SIZE{30, 100, 1000, 600};
  ::testing_support::PtyProgram program_;
};

const std::string DEVICE_ATTRIBUTES_QUERY = "\x1b[c";
const std::string LEAVE_ALTERNATE_SCREEN = "\x1b[?1049l";
const std::string FAREWELL_LINE = "t h a n k s   f o r   l i s t e n i n g";

TEST(ViewerInADumbTerminal, SaysThatIsWhyItCannotShowTheViewer) {
  ScriptedTerminal terminal("dumb");
  EXPECT_EQ(terminal.waitForExit(), 1);
  EXPECT_NE(terminal.seen.find("the terminal is a dumb one (TERM=dumb), which cannot place the cursor or show colours"),
            std::string::npos)
      << terminal.seen;
  EXPECT_EQ(terminal.seen.find("not a terminal"), std::string::npos) << terminal.seen;
}

TEST(ViewerInAPixelTerminal, ShowsSixelsWhereTheTerminalSaysItCanAndTheFarewellAsText) {
  ScriptedTerminal terminal;
  auto asked = terminal.waitFor(DEVICE_ATTRIBUTES_QUERY);
  ASSERT_TRUE(asked) << testing::PrintToString(terminal.seen);
  terminal.send("\x1b[?62;4;22c");
  auto firstImage = terminal.waitFor("\x1bP", *asked);
  ASSERT_TRUE(firstImage) << "no sixel image";
  ASSERT_TRUE(terminal.waitFor("\"1;1;", *firstImage)) << "with its size";
  std::this_thread::sleep_for(2500ms);  // the menu fades in
  terminal.send("\x1b");
  auto status = terminal.waitForExit();
  ASSERT_EQ(status, 0);
  size_t left = terminal.seen.rfind(LEAVE_ALTERNATE_SCREEN);
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(terminal.seen.find(FAREWELL_LINE, left), std::string::npos) << "the farewell follows as text";
  EXPECT_EQ(terminal.seen.find("\x1b[>11u"), std::string::npos) << "no keyboard protocol the terminal did not offer";
}

TEST(ViewerInAPixelTerminal, UsesKittysGraphicsAndKeyboardProtocolAndUndoesThem) {
  ScriptedTerminal terminal;
  auto asked = terminal.waitFor(DEVICE_ATTRIBUTES_QUERY);
  ASSERT_TRUE(asked);
  terminal.send("\x1b[?0u\x1b_Gi=31;OK\x1b\\\x1b[?2026;2$y\x1b[?62;22c");
  auto pushed = terminal.waitFor("\x1b[>11u", *asked);
  ASSERT_TRUE(pushed) << "the keyboard protocol with event types";
  ASSERT_TRUE(terminal.waitFor("\x1b_Ga=T,f=24,s=720,v=400,o=z", *pushed)) << "a kitty image";
  std::this_thread::sleep_for(2500ms);
  terminal.send("\x1b[27u");
  std::this_thread::sleep_for(100ms);
  terminal.send("\x1b[27;1:3u");
  auto status = terminal.waitForExit();
  ASSERT_EQ(status, 0);
  size_t left = terminal.seen.rfind(LEAVE_ALTERNATE_SCREEN);
  ASSERT_NE(left, std::string::npos);
  size_t popped = terminal.seen.rfind("\x1b[<u", left);
  EXPECT_NE(popped, std::string::npos) << "the keyboard protocol is popped on the alternate screen, where it was pushed";
  EXPECT_GT(popped, *pushed);
  EXPECT_NE(terminal.seen.find(FAREWELL_LINE, left), std::string::npos);
}

// The queries go unanswered: the viewer waits no longer than it allows
// itself for replies, draws cells, and takes keys as a terminal without the
// keyboard protocol sends them.
TEST(ViewerInASilentTerminal, DrawsCellsIn24BitColourAndTakesKeysWithoutAnyAnswer) {
  ScriptedTerminal terminal;
  auto asked = terminal.waitFor(DEVICE_ATTRIBUTES_QUERY);
  ASSERT_TRUE(asked) << testing::PrintToString(terminal.seen);
  auto menu = terminal.waitFor("main menu", *asked);
  ASSERT_TRUE(menu) << "no menu without answers";
  EXPECT_NE(terminal.seen.find("\x1b[48;2;", *asked), std::string::npos) << "cells in 24-bit colour";
  EXPECT_EQ(terminal.seen.find("\x1bP", *asked), std::string::npos) << "no sixels";
  EXPECT_EQ(terminal.seen.find("\x1b_G", *asked), std::string::npos) << "no kitty images";
  EXPECT_EQ(terminal.seen.find("\x1b[>11u"), std::string::npos) << "no keyboard protocol";
  std::this_thread::sleep_for(2500ms);  // the menu fades in
  terminal.send("\x1b[B");
  ASSERT_TRUE(terminal.waitFor("Information about the structure", *menu)) << "Down moved the selection";
  std::this_thread::sleep_for(500ms);
  terminal.send("\x1b");
  EXPECT_EQ(terminal.waitForExit(), 0);
}

}  // namespace
}  // namespace terminal::testing_support
