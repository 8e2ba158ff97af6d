// quorview: the viewer in a window where a display can be opened, else in the
// terminal it was started from.
#include <quorview_version.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/pacing/pacer.h"
#include "host/terminal/terminal_host.h"
#include "host/window/window_host.h"

namespace {

// Each heading below the usage, a line of its own ending in a colon, becomes
// a section of the manual page, which is made from this text.
constexpr const char* HELP = R"(Usage: quorview [--help | --version]
The information viewer of the Quorle music disk: a full-screen VGA text-mode
program with a gliding raster-bar menu, smoothly scrolled documents and palette
fades, run on a stand-in PC of its own. It opens a window wherever a display can
be had, and otherwise runs in the terminal it was started from.

Like the DOS program, quorview takes no options: every argument but --help and
--version is ignored, as the program ignores its command line.

Options:
  --help     print this help and exit
  --version  print the version and exit

Keys:
  Up, Down        in the menu, move the selection over the six entries, gliding
                  from one to the next (the keypad's arrows, and the capital
                  letters H and P, too); in a document, hold to scroll, and let
                  go to coast to rest
  Enter           open the selected entry's document, or leave on the last
                  entry; in a document, go back to the menu
  Esc             leave the viewer; in a document, go back to the menu
  Alt+Enter, F11  fullscreen (the window)
  F12             save the picture as a PNG, 720x400 (the window)
  Ctrl+Shift+C    copy the screen as text, in a document the whole document
                  (the window)
  Ctrl+T          the same in the terminal, through the terminal's clipboard
                  where it allows (OSC 52)
  Ctrl+C          end the viewer at once (typed in the terminal; typed in the
                  window it is a key the program ignores: close the window)
  Ctrl+Z          stop the viewer, and fg brings it back (the terminal)
  When the viewer ends, its farewell screen stays under a DOS prompt; in the
  window, a key then closes it.

Hosts:
  window    the VGA's 720x400 picture at the 4:3 shape a VGA monitor gave it,
            as large as the window allows, in real time; closing the window
            ends the viewer at once
  terminal  without a display, over SSH, or with QUORVIEW_HOST=terminal: the
            screen in 24-bit colour cells, or as the real picture where the
            terminal shows pixels (the kitty graphics protocol, sixels); it
            needs at least 80x25 cells, and is given back as it was on every
            way out, the farewell screen left above the prompt

Environment:
  QUORVIEW_HOST      window or terminal: insists on that host
  QUORVIEW_TIMING    the window's timing: display (the default where the display
                     allows) locks the frames to the display's refreshes, for
                     motion without judder; exact keeps the VGA's own 70.087
                     frames a second by the wall clock
  SDL_RENDER_DRIVER  the window draws with SDL's renderer of that name (opengl,
                     software, ...)
  XDG_PICTURES_DIR   the folder F12 saves pictures in

Files:
  ~/Pictures/quorview-DATE-TIME.png
                     the pictures F12 saves, never over an earlier one, in the
                     folder XDG_PICTURES_DIR names where it is set

Exit status:
  0        the viewer ended, or the window was closed (Ctrl+C and SIGTERM too)
  1        neither a window nor a terminal could be had, or not the host
           QUORVIEW_HOST insists on
  2        QUORVIEW_HOST or QUORVIEW_TIMING has a value other than those above
  128 + N  in the terminal, ended by signal N (130: Ctrl+C)
)";

// The answer to --help or --version, whichever comes first, or null.
const char* hostAnswer(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help") return HELP;
    if (argument == "--version") return QUORVIEW_VERSION_TEXT("quorview");
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // Like the program itself, quorview takes no options: its arguments reach
  // the program's command line and change nothing. Only --help and --version
  // are the host's, answered without starting the program. The host is chosen
  // by QUORVIEW_HOST (window or terminal), else by whether a window opens;
  // QUORVIEW_TIMING (exact or display) chooses how the window paces frames.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const char* answer = hostAnswer(arguments)) {
    std::fputs(answer, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  const char* timing = std::getenv("QUORVIEW_TIMING");
  if (!pacing::timingChoice(timing)) {
    std::fprintf(stderr, "quorview: QUORVIEW_TIMING is \"%s\"; it can be exact or display.\n", timing);
    return 2;
  }
  const char* chosen = std::getenv("QUORVIEW_HOST");
  std::string_view host = chosen ? chosen : "";
  std::string noTerminal = whyNoTerminal();
  if (host == "terminal") {
    if (noTerminal.empty()) return runInTerminal(arguments);
    std::fprintf(stderr, "quorview: QUORVIEW_HOST is terminal, but %s.\n", noTerminal.c_str());
    return 1;
  }
  if (!host.empty() && host != "window") {
    std::fprintf(stderr, "quorview: QUORVIEW_HOST is \"%s\"; it can be window or terminal.\n", chosen);
    return 2;
  }
  std::string reason;
  if (auto window = window::WindowHost::open(&reason)) return window->run(arguments);
  if (host.empty() && noTerminal.empty()) return runInTerminal(arguments);
  if (!host.empty()) {
    std::fprintf(stderr, "quorview: QUORVIEW_HOST is window, but no window can be opened (%s).\n", reason.c_str());
    return 1;
  }
  std::fprintf(stderr,
               "quorview: cannot open a window (%s), nor show the viewer in a terminal instead: %s. Run it on a "
               "desktop or in a terminal.\n",
               reason.c_str(), noTerminal.c_str());
  return 1;
}
