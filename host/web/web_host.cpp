#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>

#include "flow/program.h"

namespace web {
namespace {

constexpr const char* BOOT_COMMAND = "QUORVIEW";
constexpr uint32_t OPAQUE = 0xFF000000;
constexpr double SCRIPT_SLICE_MS = 20;

// Hands control back to the browser until the page resumes the program
// (Module.resumeProgram, called from an animation frame or, in a scripted
// run, as soon as it can).
EM_JS(void, waitForPage, (), {
  Asyncify.handleSleep(function(wakeUp) { Module.resumeProgram = wakeUp; });
});

EM_JS(void, showRows, (const uint8_t* pixels, int width, int height, int first, int end), {
  Module.showRows(pixels, width, height, first, end);
});

EM_JS(void, placePicture, (int x, int y, int width, int height), {
  Module.placePicture(x, y, width, height);
});

EM_JS(void, frameShown, (double frame, int ended), { Module.frameShown(frame, ended); });

EM_JS(void, scriptDone, (double frame), { Module.scriptDone(frame); });

// The machine's 0x00RRGGBB as the canvas takes it: bytes R, G, B, A.
uint32_t canvasPixel(uint32_t xrgb) {
  return OPAQUE | (xrgb & 0x0000FF00) | (xrgb >> 16 & 0xFF) | (xrgb & 0xFF) << 16;
}

}  // namespace

void WebHost::run() {
  for (;;) {
    pc::Machine machine;
    runOnce(machine);
  }
}

void WebHost::runOnce(pc::Machine& machine) {
  machine.boot(BOOT_COMMAND);
  machine.setPicturesWanted(true);
  machine.setFrameListener(this);
  machine_ = &machine;
  ended_ = false;
  restartAsked_ = false;
  nextScriptEvent_ = 0;
  std::fill(shownChanges_.begin(), shownChanges_.end(), ~uint64_t(0));
  deliverScriptKeys(0);
  runProgram(machine, {});
  machine.showDosPrompt();
  releaseHeldKeys();
  takePageKeys();
  ended_ = true;
  while (!restartAsked_) machine.runToFrameEnd();
  machine.setFrameListener(nullptr);
  machine_ = nullptr;
}

// Each boundary: the finished picture shown, control handed to the page until
// its next frame is due, then the keys that came meanwhile taken in. A
// scripted run shows only the frame it stops at.
void WebHost::frameFinished(const pc::FrameRecord& record) {
  bool stops = script_ && record.number >= script_->stopFrame;
  if (record.picture && (!script_ || stops)) takePicture(*record.picture);
  frameShown(double(record.number), ended_);
  if (stops) {
    scriptDone(double(record.number));
    for (;;) waitForPage();
  }
  // A scripted run has no frames to keep in time: it hands control back only
  // when it has run for a slice of the page's time.
  if (!script_ || emscripten_get_now() - sliceStart_ >= SCRIPT_SLICE_MS) {
    waitForPage();
    sliceStart_ = emscripten_get_now();
  }
  if (script_) deliverScriptKeys(record.number + 1);
  takePageKeys();
}

void WebHost::deliverScriptKeys(uint64_t frame) {
  if (!script_) return;
  const auto& events = script_->keys.events;
  for (; nextScriptEvent_ < events.size() && events[nextScriptEvent_].frame <= frame; ++nextScriptEvent_) {
    const capture::KeyEvent& event = events[nextScriptEvent_];
    if (event.press)
      machine_->pressKey(event.key);
    else
      machine_->releaseKey(event.key);
  }
}

void WebHost::key(pc::Key key, bool down) { pageKeys_.push_back({key, down}); }

void WebHost::releaseHeldKeys() {
  for (unsigned k = 0; k < pc::KEY_COUNT; ++k)
    if (held_[k]) pageKeys_.push_back({pc::Key(k), false});
}

void WebHost::restart() { restartAsked_ = true; }

// After the end a key press starts the program again; it does not reach the
// new run.
void WebHost::takePageKeys() {
  for (const PageKey& key : pageKeys_) {
    unsigned index = unsigned(key.key);
    if (key.down == held_[index]) continue;  // a release of a key let go already
    held_[index] = key.down;
    if (ended_) {
      if (key.down) restartAsked_ = true;
      continue;
    }
    if (key.down)
      machine_->pressKey(key.key);
    else
      machine_->releaseKey(key.key);
  }
  pageKeys_.clear();
  if (restartAsked_) held_.reset();
}

// Only the lines whose change counts moved are converted and scaled again.
void WebHost::takePicture(const pc::Picture& picture) {
  bool any = false;
  for (unsigned row = 0; row < pc::Picture::HEIGHT; ++row) {
    if (picture.lineChanges[row] == shownChanges_[row]) continue;
    shownChanges_[row] = picture.lineChanges[row];
    const uint32_t* from = picture.line(row);
    uint32_t* to = &rgba_[size_t(row) * pc::Picture::WIDTH];
    for (unsigned x = 0; x < pc::Picture::WIDTH; ++x) to[x] = canvasPixel(from[x]);
    changedRows_[row] = true;
    any = true;
  }
  if (any) present(false);
}

void WebHost::showAnew() {
  if (!machine_) return;
  std::fill(shownChanges_.begin(), shownChanges_.end(), ~uint64_t(0));
  takePicture(machine_->picture());
}

void WebHost::resize(int width, int height) {
  window::PictureLayout layout = window::layoutPicture(width, height);
  target_ = layout.target;
  placePicture(target_.x, target_.y, target_.width, target_.height);
  scaler_.resize(int(pc::Picture::WIDTH), int(pc::Picture::HEIGHT), target_.width, target_.height);
  scaled_.assign(size_t(target_.width) * size_t(target_.height), OPAQUE);
  present(true);
}

void WebHost::present(bool everything) {
  if (target_.width <= 0) return;
  if (everything) std::fill(changedRows_.begin(), changedRows_.end(), true);
  int pitch = target_.width * int(sizeof(uint32_t));
  auto rgbaRow = [&](int y) { return &rgba_[size_t(y) * pc::Picture::WIDTH]; };
  auto spans = scaler_.scale(rgbaRow, changedRows_, reinterpret_cast<uint8_t*>(scaled_.data()), pitch);
  std::fill(changedRows_.begin(), changedRows_.end(), false);
  if (spans.empty()) return;
  // Mixing across leaves the fourth byte out.
  for (const window::RowSpan& span : spans)
    for (size_t i = size_t(span.first) * size_t(target_.width); i < size_t(span.end) * size_t(target_.width); ++i)
      scaled_[i] |= OPAQUE;
  showRows(reinterpret_cast<const uint8_t*>(scaled_.data()), target_.width, target_.height, spans.front().first,
           spans.back().end);
}

}  // namespace web
