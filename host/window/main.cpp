// quorview: the viewer in a window where a display can be opened, else in the
// terminal it was started from.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/pacing/pacer.h"
#include "host/terminal/terminal_host.h"
#include "host/window/window_host.h"

int main(int argc, char** argv) {
  // Like the program itself, quorview takes no options: its arguments reach
  // the program's command line and change nothing. The host is chosen by
  // QUORVIEW_HOST (window or terminal), else by whether a window opens;
  // QUORVIEW_TIMING (exact or display) chooses how the window paces frames.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const char* timing = std::getenv("QUORVIEW_TIMING");
  if (!pacing::timingChoice(timing)) {
    std::fprintf(stderr, "quorview: QUORVIEW_TIMING is \"%s\"; it can be exact or display.\n", timing);
    return 2;
  }
  const char* chosen = std::getenv("QUORVIEW_HOST");
  std::string_view host = chosen ? chosen : "";
  if (host == "terminal") {
    if (terminalAvailable()) return runInTerminal(arguments);
    std::fputs("quorview: QUORVIEW_HOST is terminal, but standard input and output are not a terminal.\n", stderr);
    return 1;
  }
  if (!host.empty() && host != "window") {
    std::fprintf(stderr, "quorview: QUORVIEW_HOST is \"%s\"; it can be window or terminal.\n", chosen);
    return 2;
  }
  std::string reason;
  if (auto window = window::WindowHost::open(&reason)) return window->run(arguments);
  if (host.empty() && terminalAvailable()) return runInTerminal(arguments);
  if (!host.empty()) {
    std::fprintf(stderr, "quorview: QUORVIEW_HOST is window, but no window can be opened (%s).\n", reason.c_str());
    return 1;
  }
  std::fprintf(stderr,
               "quorview: cannot open a window (%s), and standard input and output are not a terminal "
               "to show the viewer in instead. Run it on a desktop or in a terminal.\n",
               reason.c_str());
  return 1;
}
