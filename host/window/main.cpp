// quorview: the viewer in a window where a display can be opened, else in the
// terminal it was started from.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_host.h"
#include "host/window/window_host.h"

namespace {

constexpr const char* USAGE =
    "Usage: quorview\n"
    "\n"
    "Shows the QuorView information viewer in a window, or in this terminal when\n"
    "no display can be opened.\n"
    "\n"
    "Environment: QUORVIEW_HOST=terminal shows it in this terminal even where a\n"
    "window could be opened; QUORVIEW_HOST=window only ever in a window.\n"
    "\n"
    "In the viewer: Up and Down choose, Enter opens, Esc goes back and leaves.\n"
    "Window keys: Alt+Enter or F11 toggles fullscreen; F12 saves a screenshot\n"
    "in the pictures folder.\n"
    "\n"
    "Exit status: the viewer's (0 after a normal end); 1 when neither a display\n"
    "nor a terminal can be had; 2 for a QUORVIEW_HOST other than these two;\n"
    "130 after Ctrl+C in the terminal.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(USAGE, stdout);
    return 0;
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
