#include "host/terminal/key_feed.h"

namespace terminal {
namespace {

using pc::Key;

bool readAsHeld(Key key) {
  switch (key) {
    case Key::Up: case Key::Down: case Key::Left: case Key::Right:
    case Key::Home: case Key::End: case Key::PgUp: case Key::PgDn:
    case Key::KpUp: case Key::KpDown: case Key::KpLeft: case Key::KpRight:
    case Key::KpHome: case Key::KpEnd: case Key::KpPgUp: case Key::KpPgDn:
      return true;
    default:
      return false;
  }
}

}  // namespace

void KeyFeed::take(const InputEvent& event, uint64_t frame) {
  if (event.kind != InputEvent::Kind::Key) return;
  switch (event.action) {
    case KeyAction::Press: press(event.key); break;
    case KeyAction::Release: release(event.key); break;
    case KeyAction::Repeat: break;
    case KeyAction::Typed: typed(event, frame); break;
  }
}

void KeyFeed::typed(const InputEvent& event, uint64_t frame) {
  bool again = inferred_ && inferred_->key == event.key && inferred_->shifted == event.shifted && inferred_->held;
  bool repeat = again && (inferred_->repeating || !inferred_->fresh ||
                          frame >= inferred_->since + SHORTEST_REPEAT_DELAY_FRAMES);
  if (repeat) {
    inferred_->repeating = true;
    inferred_->since = frame;
    return;
  }
  if (inferred_) letGo(*inferred_);
  if (event.shifted) press(Key::LShift);
  press(event.key);
  bool back = waitedOut_ && waitedOut_->key == event.key && frame <= waitedOut_->frame + FIRST_REPEAT_FRAMES;
  inferred_ = Inferred{event.key, event.shifted, readAsHeld(event.key), false, !back, frame};
}

void KeyFeed::tick(uint64_t frame) {
  if (!inferred_) return;
  uint64_t wait = !inferred_->held ? TAP_FRAMES : inferred_->repeating ? REPEAT_GAP_FRAMES : FIRST_REPEAT_FRAMES;
  if (frame < inferred_->since + wait) return;
  if (inferred_->held && !inferred_->repeating) waitedOut_ = LetGo{inferred_->key, frame};
  letGo(*inferred_);
}

void KeyFeed::releaseAll() {
  inferred_.reset();
  for (unsigned k = 0; k < pc::KEY_COUNT; ++k)
    if (down_[k]) release(Key(k));
}

void KeyFeed::press(Key key) {
  if (down_[unsigned(key)]) return;
  down_[unsigned(key)] = true;
  keyboard_.press(key);
}

void KeyFeed::release(Key key) {
  if (!down_[unsigned(key)]) return;
  down_[unsigned(key)] = false;
  keyboard_.release(key);
}

void KeyFeed::letGo(const Inferred& inferred) {
  Inferred gone = inferred;
  inferred_.reset();
  release(gone.key);
  if (gone.shifted) release(Key::LShift);
}

}  // namespace terminal
