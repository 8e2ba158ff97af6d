// Where the viewer stands, as the page tells it from what each frame showed:
// the menu with an entry selected, one of the documents, or neither; and the
// way there from another place, as the keys a person would type.
//
// The page uses it to follow the person in its address, to type a touch on a
// menu entry as the glides to it, and to bring a link's place about.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "content/screens.h"
#include "machine/keyboard/keys.h"
#include "machine/vga/frame.h"

namespace web {

enum class PlaceKind : uint8_t { Elsewhere, Menu, Document };

struct Place {
  PlaceKind kind = PlaceKind::Elsewhere;
  // The selected entry (1..6: the last leaves) or the document (1..5); 0 in
  // the menu while the selection glides between entries.
  int number = 0;
  // The program waits for a key, nothing but a key can change the screen,
  // and the frame shows all it has written.
  bool atRest = false;
  bool operator==(const Place&) const = default;
};

// The menu's entries, the first on MENU_FIRST_ROW; entry n opens document n,
// and the last leaves.
constexpr int ENTRY_COUNT = MENU_LAST_ROW - MENU_FIRST_ROW + 1;
constexpr int DOCUMENT_COUNT = ENTRY_COUNT - 1;

// Follows the frames one after another: a document is the one the entry last
// selected in the menu opened.
class PlaceTracker {
 public:
  // `waiting`: at the end of the frame the program waits on input and the
  // keyboard is idle.
  Place see(const pc::FrameRecord& record, bool waiting);
  void restart() { *this = PlaceTracker(); }

 private:
  bool seenMenu_ = false;
  int lastEntry_ = 0;
};

// The menu entry whose field holds dot (x, y) of the 720x400 picture, or 0.
int entryAt(int x, int y);

// The key a person would type next on the shortest way from `from` to a
// menu entry or a document at rest (`to`), or none: there already, or
// `from` is not at rest.
std::optional<pc::Key> nextKeyTowards(const Place& from, const Place& to);

// Types keys for the page, as a person would, each at the start of a frame
// as the recorder types a script's: a key held and let go (a finger dragged
// over a document), taps (a swipe), and the way to a place, one key at a
// time, each once the one before has moved the viewer and it has come to
// rest again (a glide ended, a document opened). A tap lets its key go
// TAP_FRAMES later, as the recorder's does.
class Guide {
 public:
  // A key held from the next frame on, or let go; it ends a way under way.
  void hold(pc::Key key, bool down);
  // The way to a menu entry or a document, in place of any way under way.
  void goTo(const Place& destination);
  // A tap of `key`, after those asked for before; it ends a way under way.
  void tap(pc::Key key);
  // The person typed: the way under way is given up.
  void stop() { destination_.reset(); }
  const std::optional<Place>& destination() const { return destination_; }

  struct Step {
    std::vector<pc::KeyEvent> keys;  // to deliver at the start of the frame
    bool arrived = false;            // the way ended at its destination
  };
  // At the boundary before `frame`, with the place the last frame showed.
  Step step(uint64_t frame, const Place& place);

 private:
  std::optional<Place> destination_;
  std::vector<pc::KeyEvent> holds_;  // for the next frame: their frame is filled in then
  std::deque<pc::Key> taps_;
  std::optional<pc::KeyEvent> release_;  // of the key tapped last, when it is due
  bool movedSinceTyped_ = true;          // the viewer has moved since the way's last key
};

}  // namespace web
