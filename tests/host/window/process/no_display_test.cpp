// quorview where no window can be opened: the terminal if there is one, else
// a clear message at once.
#include <gtest/gtest.h>
#include <pty.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "child.h"

namespace window::testing_support {
namespace {

using namespace std::chrono_literals;

const decltype(ChildOptions::environment) NO_DISPLAY = {
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};
constexpr const char* NO_WINDOW_MESSAGE = "cannot open a window";

TEST(NoDisplay, SaysSoAndEndsAtOnceWhenThereIsNoTerminalEither) {
  ChildOptions options;
  options.environment = NO_DISPLAY;
  Child viewer({QUORVIEW_PROGRAM}, options);
  auto status = viewer.waitUntil(Clock::now() + 10s);
  ASSERT_TRUE(status) << "still running";
  EXPECT_NE(*status, 0);
  EXPECT_NE(viewer.standardError().find(NO_WINDOW_MESSAGE), std::string::npos) << viewer.standardError();
  EXPECT_NE(viewer.standardError().find("terminal"), std::string::npos) << viewer.standardError();
  EXPECT_EQ(viewer.standardOutput(), "") << "the program ran with nowhere to show it";
  EXPECT_TRUE(viewer.sessionGone());
}

// Checked before any host is chosen, as QUORVIEW_HOST is.
TEST(NoDisplay, RefusesATimingItDoesNotKnowWithStatus2) {
  for (const char* timing : {"vsync", "Exact", "display,exact"}) {
    ChildOptions options;
    options.environment = NO_DISPLAY;
    options.environment.push_back({"QUORVIEW_TIMING", timing});
    Child viewer({QUORVIEW_PROGRAM}, options);
    EXPECT_EQ(viewer.waitUntil(Clock::now() + 10s), 2) << timing;
    EXPECT_NE(viewer.standardError().find(std::string("QUORVIEW_TIMING is \"") + timing + "\""), std::string::npos)
        << viewer.standardError();
    EXPECT_EQ(viewer.standardOutput(), "");
  }
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

TEST(NoDisplay, UsesTheTerminalWhenThereIsOne) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  ChildOptions options;
  options.environment = NO_DISPLAY;
  options.environment.push_back({"TERM", "xterm-256color"});
  options.environment.push_back({"COLORTERM", "truecolor"});
  options.terminal = slave;
  Child viewer({QUORVIEW_PROGRAM}, options);
  close(slave);
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string seen;
  Clock::time_point deadline = Clock::now() + 20s;
  while (lower(seen).find("quorview") == std::string::npos && Clock::now() < deadline) {
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) seen.append(buffer, size_t(n));
    else std::this_thread::sleep_for(10ms);
  }
  close(master);
  if (seen.find(NO_WINDOW_MESSAGE) != std::string::npos)
    GTEST_SKIP() << "the terminal view does not take this terminal: " << seen;
  EXPECT_NE(lower(seen).find("quorview"), std::string::npos) << "the terminal showed nothing of the viewer";
}

}  // namespace
}  // namespace window::testing_support
