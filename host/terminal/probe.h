// What the terminal can do, asked of the terminal itself: the kitty keyboard
// protocol (CSI ? u), the kitty graphics protocol (a query image, but inside
// a terminal multiplexer, which would take it for a title), sixels
// (attribute 4 of the device attributes), the size of a cell in pixels
// (CSI 16 t), synchronized updates (DECRQM for mode 2026), its name and
// version (XTVERSION) and what xterm allows programs (XTQALLOWED). The
// device attributes are asked last: every terminal answers them, and in
// order, so their reply ends the wait. Under tmux a second round asks
// whether tmux lets programs at its clipboard (an OSC 52 query, which tmux
// answers itself only then).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/input.h"
#include "host/terminal/pixel_painter.h"
#include "host/terminal/tty.h"

namespace terminal {

struct Capabilities {
  bool answered = false;       // the device attributes came back
  bool keyboardProtocol = false;
  bool kittyGraphics = false;
  bool sixel = false;
  std::optional<bool> synchronizedUpdates;  // nullopt: the terminal did not say
  unsigned cellWidth = 0, cellHeight = 0;   // pixels; 0: not known
  std::string name;                          // from XTVERSION ("XTerm(379)", "tmux 3.3a"); "" where not said
  std::optional<std::string> allowedFeatures;  // xterm's XTQALLOWED: the features it allows, comma-separated
  bool clipboardAnswered = false;            // an OSC 52 query was answered
};

// The queries for the terminal that the environment's TERM and TMUX (either
// may be null) tell of: the ones for pixels, the terminal's name and what it
// allows but where it is the Linux console, and neither the kitty graphics
// query nor what xterm allows inside a multiplexer.
std::string capabilityQueries(const char* term, const char* tmux);

// Inside tmux ($TMUX set; its TERM is screen, tmux or a derivative of them)
// or GNU screen: each takes an application string (ESC _ ... ESC \), as the
// graphics query is, for the title of its window and passes nothing on.
bool insideMultiplexer(const char* term, const char* tmux);

// The second round's queries, where the first one's replies call for them
// (under tmux, whether it lets programs at its clipboard); "" where none.
std::string followUpQueries(const Capabilities& capabilities);

// Takes what a reply says into `capabilities`; false for an event that is not
// a reply.
bool takeReply(const InputEvent& event, Capabilities& capabilities);

// Sends the queries and reads the replies until the device attributes come
// back or `limit` passes. Other events that arrive meanwhile (keys) are
// appended to `other`.
Capabilities probeTerminal(Tty& tty, InputDecoder& decoder, std::vector<InputEvent>& other,
                           std::chrono::milliseconds limit);

// How to draw, given what the terminal can do and its size now: pixels where
// the terminal shows them and the size of a cell is known, else cells.
std::optional<PixelProtocol> pixelProtocol(const Capabilities& capabilities);

// A cell's size in pixels: from the terminal's size when it gives pixels,
// else from the reply to CSI 16 t.
void cellPixels(const Capabilities& capabilities, const TerminalSize& size, unsigned* width, unsigned* height);

}  // namespace terminal
