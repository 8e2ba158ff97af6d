#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>

#include "flow/program.h"
#include "machine/vga/screen_text.h"

namespace web {
namespace {

constexpr uint32_t OPAQUE = 0xFF000000;
constexpr double SCRIPT_SLICE_MS = 20;
// The page presents at every animation frame, so its frames are locked to
// the display's refreshes, learnt from the callbacks' timestamps. Where the
// pacer finds no steady rate in them (a page still loading, a stalled tab)
// it keeps exact time; the page asks it to lock again a while later, and
// whenever the page is shown again.
constexpr pacing::Clock::duration RELOCK_AFTER = std::chrono::seconds(2);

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

EM_JS(void, screenRead, (const char* text), {
  if (Module.screenRead) Module.screenRead(UTF8ToString(text));
});

// The machine's 0x00RRGGBB as the canvas takes it: bytes R, G, B, A.
uint32_t canvasPixel(uint32_t xrgb) {
  return OPAQUE | (xrgb & 0x0000FF00) | (xrgb >> 16 & 0xFF) | (xrgb & 0xFF) << 16;
}

// A scripted run goes as fast as the page can, as the recorder does; a
// person's, at the page's animation frames.
pump::Pump::Options pumpOptions(const std::optional<WebHost::Script>& script) {
  pump::Pump::Options options;
  options.pictures = pump::Pictures::Always;
  if (script) {
    options.script = {script->keys.events, script->keys.length};
  } else {
    options.pace = pump::Pace::ByHost;
  }
  return options;
}

}  // namespace

pump::Time pageTime(double milliseconds) {
  return pump::Time{std::chrono::duration_cast<pacing::Clock::duration>(
      std::chrono::duration<double, std::milli>(milliseconds))};
}

WebHost::WebHost(std::optional<Script> script) : script_(std::move(script)), pump_(*this, pumpOptions(script_)) {}

void WebHost::run() {
  for (;;) {
    pc::Machine machine;
    runOnce(machine);
  }
}

void WebHost::runOnce(pc::Machine& machine) {
  machine_ = &machine;
  pump_.attach(&machine);
  ended_ = false;
  restartAsked_ = false;
  reading_.forget();
  std::fill(shownChanges_.begin(), shownChanges_.end(), ~uint64_t(0));
  pump_.run([](pc::Machine& m) { return runProgram(m, {}); });
  machine.showDosPrompt();
  pump_.programEnded();
  ended_ = true;
  while (!restartAsked_) machine.runToFrameEnd();
  pump_.attach(nullptr);
  machine_ = nullptr;
}

// A scripted run shows only the frame it stops at, and hands control back
// only when it has run for a slice of the page's time: it has no frames to
// keep in time.
void WebHost::frameEnded(const pc::FrameRecord& record) {
  if (!script_) return;
  bool stops = record.number >= script_->stopFrame;
  if (stops && record.picture) takePicture(*record.picture);
  frameShown(double(record.number), ended_);
  if (stops) {
    scriptDone(double(record.number));
    for (;;) waitForPage();
  }
  if (emscripten_get_now() - sliceStart_ >= SCRIPT_SLICE_MS) {
    waitForPage();
    sliceStart_ = emscripten_get_now();
  }
}

// A screen at rest is read once a frame that began at rest has shown it
// (what the program wrote as it came to rest shows only then).
void WebHost::take(const pc::FrameRecord& record) {
  if (record.picture) takePicture(*record.picture);
  frameShown(double(record.number), ended_);
  bool idle = ended_ || (machine_->waitingOnInput() && machine_->keyboardIdle());
  if (idle && !idle_) idleFrom_ = record.number + 1;
  idle_ = idle;
  if (idle && record.number >= idleFrom_)
    if (auto text = reading_.atRest(record, machine_->displayMemory())) screenRead(text->c_str());
}

const char* WebHost::copiedText() {
  copied_ = machine_ ? pc::windowText(machine_->lastFrame(), machine_->displayMemory()) : std::string();
  return copied_.c_str();
}

// Control goes back to the page until its next animation frame is due.
void WebHost::present() { waitForPage(); }

pump::Time WebHost::now() const { return pageTime(emscripten_get_now()); }

uint64_t WebHost::refreshed(pump::Time when) {
  if (!lockAsked_ || (!pump_.pacer().locked() && when - *lockAsked_ > RELOCK_AFTER)) {
    pump_.lockToDisplay(0);
    lockAsked_ = when;
  }
  return pump_.refreshed(when);
}

// After the end a key press starts the program again; it does not reach the
// new run.
void WebHost::key(pc::Key key, bool down, pump::Time when) {
  if (ended_) {
    if (down) restartAsked_ = true;
    return;
  }
  if (down)
    pump_.press(key, when);
  else
    pump_.release(key, when);
}

void WebHost::releaseHeldKeys() { pump_.releaseAll(now()); }

void WebHost::restart() { restartAsked_ = true; }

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
  if (any) showScaled(false);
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
  showScaled(true);
}

void WebHost::showScaled(bool everything) {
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
