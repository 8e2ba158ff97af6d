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

void KeyFeed::take(const InputEvent& event, Time when) {
  if (event.kind != InputEvent::Kind::Key) return;
  tick(when);
  switch (event.action) {
    case KeyAction::Press: press(event.key, when); break;
    case KeyAction::Release: release(event.key, when); break;
    case KeyAction::Repeat: break;
    case KeyAction::Typed: typed(event, when); break;
  }
}

void KeyFeed::typed(const InputEvent& event, Time when) {
  bool again = inferred_ && inferred_->key == event.key && inferred_->shifted == event.shifted && inferred_->held;
  bool repeat = again && (inferred_->repeating || !inferred_->fresh ||
                          when >= inferred_->since + framesOfTime(SHORTEST_REPEAT_DELAY_FRAMES));
  if (repeat) {
    inferred_->repeating = true;
    inferred_->since = when;
    return;
  }
  if (inferred_) letGo(*inferred_, when);
  if (event.shifted) press(Key::LShift, when);
  press(event.key, when);
  bool back = waitedOut_ && waitedOut_->key == event.key && when <= waitedOut_->when + framesOfTime(FIRST_REPEAT_FRAMES);
  inferred_ = Inferred{event.key, event.shifted, readAsHeld(event.key), false, !back, when};
}

void KeyFeed::tick(Time now) {
  if (!inferred_) return;
  uint64_t wait = !inferred_->held ? TAP_FRAMES : inferred_->repeating ? REPEAT_GAP_FRAMES : FIRST_REPEAT_FRAMES;
  Time over = inferred_->since + framesOfTime(wait);
  if (now < over) return;
  if (inferred_->held && !inferred_->repeating) waitedOut_ = LetGo{inferred_->key, over};
  letGo(*inferred_, over);
}

void KeyFeed::releaseAll(Time when) {
  inferred_.reset();
  for (unsigned k = 0; k < pc::KEY_COUNT; ++k)
    if (down_[k]) release(Key(k), when);
}

void KeyFeed::press(Key key, Time when) {
  if (down_[unsigned(key)]) return;
  down_[unsigned(key)] = true;
  keyboard_.press(key, when);
}

void KeyFeed::release(Key key, Time when) {
  if (!down_[unsigned(key)]) return;
  down_[unsigned(key)] = false;
  keyboard_.release(key, when);
}

void KeyFeed::letGo(const Inferred& inferred, Time when) {
  Inferred gone = inferred;
  inferred_.reset();
  release(gone.key, when);
  if (gone.shifted) release(Key::LShift, when);
}

}  // namespace terminal
