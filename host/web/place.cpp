#include "host/web/place.h"

#include <algorithm>

#include "host/capture/key_script.h"
#include "machine/hardware.h"
#include "menu/menu.h"

namespace web {
namespace {

constexpr int CELL_WIDTH = int(hw::PICTURE_WIDTH / hw::SCREEN_COLUMNS);
constexpr int CELL_HEIGHT = int(hw::CHARACTER_HEIGHT);

// The text row of entry n (1-based), counted from 0 as the screen's rows are.
int entryRow(int entry) { return MENU_FIRST_ROW - 1 + entry - 1; }

// The menu screen shows while its entries' texts stand in their fields.
bool showsMenu(const pc::ShownScreen& screen) {
  const ScreenImage* menu = screenTable.image[SCREEN_MENU];
  for (int entry = 1; entry <= ENTRY_COUNT; ++entry) {
    int row = entryRow(entry);
    const auto& cells = screen.rows[size_t(row)].cells;
    for (int column = FIELD_FIRST_COLUMN; column <= FIELD_LAST_COLUMN; ++column) {
      size_t at = size_t(2 * (row * int(hw::SCREEN_COLUMNS) + column));
      if (cells[size_t(2 * column)] != menu[at]) return false;
    }
  }
  return true;
}

// The entry whose field is highlighted, or 0 (none is while it glides).
int highlightedEntry(const pc::ShownScreen& screen) {
  for (int entry = 1; entry <= ENTRY_COUNT; ++entry) {
    const auto& cells = screen.rows[size_t(entryRow(entry))].cells;
    bool lit = true;
    for (int column = FIELD_FIRST_COLUMN; lit && column <= FIELD_LAST_COLUMN; ++column)
      lit = cells[size_t(2 * column + 1)] == ATTR_SELECTED;
    if (lit) return entry;
  }
  return 0;
}

}  // namespace

Place PlaceTracker::see(const pc::FrameRecord& record, bool waiting) {
  // What the program wrote last before it began to wait (the highlight at
  // a glide's end, a fade's last colours) is written in the retrace, and
  // shows from the next frame on.
  waiting = waiting && record.screen.nextChange > record.number + 1;
  if (showsMenu(record.screen)) {
    seenMenu_ = true;
    int entry = highlightedEntry(record.screen);
    if (entry) lastEntry_ = entry;
    return {PlaceKind::Menu, entry, waiting && entry != 0};
  }
  // The documents are shown in the 64 KiB text window; the screen that
  // follows the menu elsewhere is the farewell.
  if (seenMenu_ && record.mapSegment == hw::SEGMENT_TEXT_WINDOW && lastEntry_ <= DOCUMENT_COUNT)
    return {PlaceKind::Document, lastEntry_, waiting};
  return {};
}

int entryAt(int x, int y) {
  if (x < FIELD_FIRST_COLUMN * CELL_WIDTH || x >= (FIELD_LAST_COLUMN + 1) * CELL_WIDTH || y < 0) return 0;
  int entry = y / CELL_HEIGHT - entryRow(1) + 1;
  return entry >= 1 && entry <= ENTRY_COUNT ? entry : 0;
}

std::optional<pc::Key> nextKeyTowards(const Place& from, const Place& to) {
  if (!from.atRest || from == to) return std::nullopt;
  if (from.kind == PlaceKind::Document) return pc::Key::Esc;
  if (from.kind != PlaceKind::Menu) return std::nullopt;
  if (from.number < to.number) return pc::Key::Down;
  if (from.number > to.number) return pc::Key::Up;
  if (to.kind == PlaceKind::Document) return pc::Key::Enter;
  return std::nullopt;
}

void Guide::goTo(const Place& destination) {
  destination_ = destination;
  destination_->atRest = true;
  movedSinceTyped_ = true;
}

void Guide::hold(pc::Key key, bool down) {
  holds_.push_back({0, key, down});
  stop();
}

void Guide::tap(pc::Key key) {
  taps_.push_back(key);
  stop();
}

Guide::Step Guide::step(uint64_t frame, const Place& place) {
  Step step;
  if (!place.atRest) movedSinceTyped_ = true;
  for (pc::KeyEvent& held : holds_) step.keys.push_back({frame, held.key, held.press});
  holds_.clear();
  if (release_ && frame >= release_->frame) {
    step.keys.push_back(*release_);
    release_.reset();
  }
  if (release_) return step;
  std::optional<pc::Key> next;
  if (!taps_.empty()) {
    next = taps_.front();
    taps_.pop_front();
  } else if (destination_ && place == *destination_) {
    destination_.reset();
    step.arrived = true;
  } else if (destination_ && movedSinceTyped_) {
    next = nextKeyTowards(place, *destination_);
    movedSinceTyped_ = !next;
  }
  if (next) {
    step.keys.push_back({frame, *next, true});
    release_ = pc::KeyEvent{frame + capture::TAP_FRAMES, *next, false};
  }
  return step;
}

}  // namespace web
