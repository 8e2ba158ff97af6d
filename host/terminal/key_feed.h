// The terminal's keys on the stand-in PC's keyboard. With the kitty protocol
// a key goes down and up when the terminal says so. A legacy terminal only
// sends a key's bytes, again and again while it is held; the release is then
// inferred from the end of those repeats:
//
// - The keys the program reads as held (the cursor keys, on the cursor block
//   and the keypad) stay down while the terminal repeats them. The first
//   repeat is awaited for a little less than the stand-in keyboard's own
//   typematic delay, so a key typed once never repeats on the PC; after a
//   repeat, the key is let go when the next does not follow within
//   REPEAT_GAP_FRAMES. The same key again sooner than any terminal starts to
//   repeat (SHORTEST_REPEAT_DELAY_FRAMES) is typed again, a double tap;
//   unless it came back just after a release that ran out of waiting, when
//   it is the terminal's late first repeat.
// - Every other key is typed: pressed and let go TAP_FRAMES later, so Enter
//   opens a document at once rather than when its repeats could have begun.
//
// Each key goes down at the time its bytes came, and an inferred release at
// the time its wait ran out: frames here are the stand-in PC's, 70.087 a
// second of wall-clock time, however late the feed is told of the time.
//
// The terminal's own repeats are not passed on: the stand-in keyboard repeats
// a held key by itself.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "host/pacing/pacer.h"
#include "host/terminal/input.h"
#include "machine/hardware.h"
#include "machine/keyboard/keys.h"

namespace terminal {

using Time = pacing::Time;

// Where the keys go, each at the time it went down or up: the machine's
// keyboard, or a test's record.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual void press(pc::Key key, Time when) = 0;
  virtual void release(pc::Key key, Time when) = 0;
};

// Frames of the stand-in keyboard's typematic delay, less one frame of margin.
constexpr uint64_t FIRST_REPEAT_FRAMES = hw::TYPEMATIC_DELAY_DOTS / hw::DOTS_PER_FRAME - 1;
constexpr uint64_t REPEAT_GAP_FRAMES = 11;  // about 150 ms: a terminal repeats 7 times a second or faster
constexpr uint64_t SHORTEST_REPEAT_DELAY_FRAMES = 12;  // about 170 ms: terminals wait 200 ms or more
constexpr uint64_t TAP_FRAMES = 2;

// `frames` of the stand-in PC in wall-clock time.
constexpr pacing::Clock::duration framesOfTime(uint64_t frames) {
  return std::chrono::duration_cast<pacing::Clock::duration>(
      std::chrono::duration<double>(double(frames) / hw::FRAMES_PER_SECOND));
}

class KeyFeed {
 public:
  explicit KeyFeed(Keyboard& keyboard) : keyboard_(keyboard) {}

  // A key event whose bytes came at `when`.
  void take(const InputEvent& event, Time when);
  // Lets go, at the times their waits ran out, of the keys whose repeats have
  // ended by `now`.
  void tick(Time now);
  // Lets go of every key the PC holds, at `when` (the terminal lost the
  // focus, the run ends).
  void releaseAll(Time when);

 private:
  struct Inferred {
    pc::Key key;
    bool shifted;
    bool held;       // a key the program reads as held
    bool repeating;  // a repeat has come since the press
    bool fresh;      // not back straight after being let go for want of a repeat
    Time since;      // of the press or of the last repeat
  };
  struct LetGo {
    pc::Key key;
    Time when;
  };

  void typed(const InputEvent& event, Time when);
  void press(pc::Key key, Time when);
  void release(pc::Key key, Time when);
  void letGo(const Inferred& inferred, Time when);

  Keyboard& keyboard_;
  std::bitset<pc::KEY_COUNT> down_;
  std::optional<Inferred> inferred_;  // a legacy terminal repeats only the last key
  std::optional<LetGo> waitedOut_;    // the last key let go before any repeat came
};

}  // namespace terminal
