// quorview: the viewer in a window where a display can be opened, else in the
// terminal it was started from.
#include <cstdio>
#include <string>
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
    "In the viewer: Up and Down choose, Enter opens, Esc goes back and leaves.\n"
    "Window keys: Alt+Enter or F11 toggles fullscreen; F12 saves a screenshot\n"
    "in the pictures folder.\n"
    "\n"
    "Exit status: the viewer's (0 after a normal end); 1 when neither a display\n"
    "nor a terminal can be had.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  std::string reason;
  if (auto host = window::WindowHost::open(&reason)) return host->run(arguments);
  if (terminalAvailable()) return runInTerminal(arguments);
  std::fprintf(stderr,
               "quorview: cannot open a window (%s), and standard input and output are not a terminal "
               "to show the viewer in instead. Run it on a desktop or in a terminal.\n",
               reason.c_str());
  return 1;
}
