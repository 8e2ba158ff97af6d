// What the terminal sends: key sequences in the legacy encodings (plain bytes,
// CSI and SS3 sequences) and in the kitty keyboard protocol, and the replies
// to the host's queries. A sequence may arrive split over several reads; only
// an ESC that ends a read with nothing after it is taken as the Esc key at
// once, since a terminal sends a sequence in one write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/keyboard/keys.h"

namespace terminal {

enum class KeyAction {
  Press,    // kitty protocol: a release will follow
  Repeat,   // kitty protocol: the terminal's own repeat
  Release,  // kitty protocol
  Typed,    // legacy encoding: the terminal says no more than that the key was typed
};

struct InputEvent {
  enum class Kind {
    Key,
    Interrupt,            // Ctrl+C
    Suspend,              // Ctrl+Z
    CopyText,             // Ctrl+T: the host's key that copies the screen as text
    FocusIn,
    FocusOut,
    KeyboardFlags,        // reply to CSI ? u: the kitty keyboard protocol is there; `values[0]` its flags
    DeviceAttributes,     // reply to CSI c: `values` the attributes (4: sixel graphics)
    GraphicsReply,        // reply to a kitty graphics query; `text` what it said ("OK" or an error)
    CellPixels,           // reply to CSI 16 t: `values` height and width of a cell in pixels
    ModeReport,           // reply to DECRQM: `values` the mode and its state
    TerminalName,         // reply to XTVERSION (CSI > q): `text` the name and version ("kitty(0.26.5)")
    AllowedFeatures,      // reply to xterm's XTQALLOWED (OSC 60): `text` the features it allows, comma-separated
    ClipboardReply,       // reply to an OSC 52 query: the terminal lets programs at its clipboard
  };
  Kind kind = Kind::Key;
  pc::Key key = pc::Key::Esc;
  KeyAction action = KeyAction::Typed;
  bool shifted = false;  // a Typed capital letter: the PC needs Shift held for it
  std::vector<unsigned> values;
  std::string text;
};

class InputDecoder {
 public:
  // Decodes the bytes of one read and appends what they complete to `events`.
  void feed(std::string_view bytes, std::vector<InputEvent>& events);

  // With the kitty protocol's event types on, a key sequence without an event
  // type is a press; without them, every key is only Typed.
  void reportEventTypes(bool on) { eventTypes_ = on; }

 private:
  enum class State { Ground, Escape, Csi, Ss3, String, StringEscape };
  void ground(char c, std::vector<InputEvent>& events);
  void escape(char c, std::vector<InputEvent>& events);
  void finishCsi(char final, std::vector<InputEvent>& events);
  void finishString(std::vector<InputEvent>& events);

  State state_ = State::Ground;
  std::string sequence_;  // parameters and intermediates of a CSI, or a string's body
  char stringKind_ = 0;   // '_' APC, 'P' DCS, ']' OSC, '^' PM, 'X' SOS
  bool overlong_ = false;  // the CSI under way is too long to be one: dropped at its end
  bool eventTypes_ = false;
};

}  // namespace terminal
