// What a screen reader is given of the page's screen: each time the screen
// comes to rest (the program waits for a key with the keyboard silent, or it
// has ended), the text a person would read there, or nothing when nothing
// new came to rest. In a document (text of more rows than the screen
// shows), the whole document, once. Elsewhere, the rows that changed since
// the last rest: all of them when the screen is new (the menu as it
// appears, the farewell), and after a glide the entry that took the
// highlight (the cells of a row that took an attribute no other row shows)
// and the rows whose text changed (the description). Nothing mid-glide: the screen is
// not at rest.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "machine/hardware.h"
#include "machine/machine.h"

namespace web {

class ScreenReading {
 public:
  // At a frame boundary, with the frame that ended and display memory as
  // it left it: the text to announce, if the screen rests with something new.
  std::optional<std::string> atRest(const pc::FrameRecord& frame, const uint8_t* displayMemory);
  // The next rest reads the screen as new.
  void forget() { rested_.reset(); }

 private:
  using Rows = std::array<std::array<uint8_t, 2 * hw::SCREEN_COLUMNS>, hw::SCREEN_ROWS>;
  std::optional<Rows> rested_;  // the cells of the last rest
  std::string document_;        // the document last read whole
};

}  // namespace web
