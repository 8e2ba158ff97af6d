// The screen's text to the clipboard through the terminal: an OSC 52
// sequence, which a terminal emulator puts on the desktop's clipboard, and
// tmux on its own paste buffers (and on to its terminal's clipboard), where
// each lets programs set it. Whether it does is learnt from the terminal
// where it can be: xterm says what it allows, tmux answers a query only
// where it lets programs at its clipboard, kitty lets them by default.
#pragma once

#include <string>
#include <string_view>

#include "host/terminal/probe.h"

namespace terminal {

enum class ClipboardAccess {
  Allowed,  // the terminal takes it
  Unsure,   // sent all the same: the terminal may take it or drop it
  Refused,  // not sent: the terminal would drop it
};

struct ClipboardRoute {
  ClipboardAccess access = ClipboardAccess::Unsure;
  std::string_view name;  // the terminal, as the notes name it ("xterm"), or ""
};

// Where the terminal that answered `capabilities` (and is named `term` by
// TERM) takes what is sent to its clipboard.
ClipboardRoute clipboardRoute(const Capabilities& capabilities, std::string_view term);

// The OSC 52 sequence that sets the clipboard to `text` (UTF-8).
std::string clipboardSequence(std::string_view text);

// What the host says it did with the copy of `what` ("Screen", "Document"),
// in a line of at most 80 characters.
std::string copyNote(const ClipboardRoute& route, std::string_view what);

}  // namespace terminal
