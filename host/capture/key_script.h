// Key scripts: the keys the recorder presses and releases, frame by frame.
//
//   wait 32        # let 32 frames pass
//   press Down     # the key's make code(s)
//   release Down   # its break code(s)
//   tap Enter      # press, wait 2, release
//
// One command a line, '#' starts a comment. Frame 0 is the frame in which the
// program starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/keyboard/keys.h"

namespace capture {

using KeyEvent = pc::KeyEvent;

// A tap: the key pressed, and let go this many frames later.
constexpr uint64_t TAP_FRAMES = 2;

struct KeyScript {
  std::vector<KeyEvent> events;  // in delivery order, frames non-decreasing
  uint64_t length = 0;           // the frame the script reaches after its last command
};

// Parses `text`; on the first bad line throws UsageError with a message that
// begins "<sourceName>:<line>: ".
KeyScript parseKeyScript(std::string_view text, std::string_view sourceName);

// The longest key script read: a script that types a key in each of the
// recorder's 100,000 frames, with a comment on every line, stays far below it.
constexpr size_t KEY_SCRIPT_LIMIT = size_t(16) << 20;

// Reads and parses the script in `path` ("-": standard input); throws
// UsageError when it cannot be read or is longer than KEY_SCRIPT_LIMIT.
KeyScript loadKeyScript(const std::string& path);

}  // namespace capture
