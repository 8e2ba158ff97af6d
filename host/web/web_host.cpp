#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>

#include "flow/program.h"
#include "machine/vga/screen_text.h"

namespace web {
namespace {

constexpr uint32_t OPAQUE = 0xFF000000;
constexpr unsigned HEIGHT = pc::Picture::HEIGHT;
constexpr double SCRIPT_SLICE_MS = 20;
// A way with the screen held takes a few hundred frames; one that has not
// arrived after this many (a program that does not go where the page
// expects) is given up, and the screen shown, rather than run on unseen.
constexpr uint64_t HELD_WAY_FRAMES = 3000;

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

EM_JS(void, showLines, (const uint32_t* pixels, int first, int count), { Module.showLines(pixels, first, count); });

EM_JS(void, drawPicture, (int top), { Module.drawPicture(top); });

EM_JS(void, setTaps, (const int32_t* across, const int32_t* down, int stride), {
  Module.setTaps(across, down, stride);
});

EM_JS(void, frameShown, (double frame, int ended, int taken), { Module.frameShown(frame, ended, taken); });

EM_JS(void, scriptDone, (double frame), { Module.scriptDone(frame); });

EM_JS(void, screenRead, (const char* text), {
  if (Module.screenRead) Module.screenRead(UTF8ToString(text));
});

EM_JS(void, placeShown, (int kind, int number, int atRest), { Module.placeShown(kind, number, atRest); });

EM_JS(void, wayEnded, (int arrived), { Module.wayEnded(arrived); });

EM_JS(void, keyGiven, (double frame, const char* name, int press), {
  Module.keyGiven(frame, UTF8ToString(name), press);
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

WebHost::WebHost(std::optional<Script> script, bool onCard, bool screenHeld)
    : script_(std::move(script)), pump_(*this, pumpOptions(script_)), screenHeld_(screenHeld), onCard_(onCard) {}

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
  places_.restart();
  place_ = {};
  guide_ = Guide();
  std::fill(shownChanges_.begin(), shownChanges_.end(), ~uint64_t(0));
  std::fill(sentRingChanges_.begin(), sentRingChanges_.end(), ~uint64_t(0));
  pump_.run([](pc::Machine& m) { return runProgram(m, {}); });
  machine.showDosPrompt();
  pump_.programEnded();
  ended_ = true;
  while (!restartAsked_) machine.runToFrameEnd();
  pump_.attach(nullptr);
  machine_ = nullptr;
  screenHeld_ = false;
}

// Every frame: where the viewer stands, and the keys the page types for it.
// A scripted run shows only the frame it stops at, and hands control back
// only when it has run for a slice of the page's time: it has no frames to
// keep in time.
void WebHost::frameEnded(const pc::FrameRecord& record) {
  seePlace(record);
  followGuide(record.number + 1);
  if (!script_) return;
  bool stops = record.number >= script_->stopFrame;
  if (stops && record.picture) takePicture(*record.picture);
  frameShown(double(record.number), ended_, stops);
  if (stops) {
    scriptDone(double(record.number));
    for (;;) waitForPage();
  }
  if (emscripten_get_now() - sliceStart_ >= SCRIPT_SLICE_MS) {
    waitForPage();
    sliceStart_ = emscripten_get_now();
  }
}

void WebHost::seePlace(const pc::FrameRecord& record) {
  Place place = ended_ ? Place{} : places_.see(record, machine_->waitingOnInput() && machine_->keyboardIdle());
  if (place == place_) return;
  place_ = place;
  placeShown(int(place.kind), place.number, place.atRest);
}

// The keys go to the pump, which gives them to the machine at the start of
// the frame that begins now; a way that arrives ends holding the screen, so
// that its place is the first frame shown.
void WebHost::followGuide(uint64_t frame) {
  if (ended_) return;
  if (screenHeld_ && frame > wayBegan_ + HELD_WAY_FRAMES) giveUpTheWay();
  Guide::Step step = guide_.step(frame, place_);
  for (const pc::KeyEvent& event : step.keys) {
    pump_.type(event.key, event.press);
    logKey(event.frame, event.key, event.press);
  }
  if (!step.arrived) return;
  screenHeld_ = false;
  wayEnded(1);
}

// A key the person typed, or a key the page types for a touch, ends the way
// under way.
void WebHost::giveUpTheWay() {
  if (!guide_.destination()) return;
  guide_.stop();
  screenHeld_ = false;
  wayEnded(0);
}

void WebHost::hold(pc::Key key, bool down) {
  giveUpTheWay();
  guide_.hold(key, down);
}

void WebHost::tap(pc::Key key) {
  giveUpTheWay();
  guide_.tap(key);
}

void WebHost::goTo(const Place& destination, bool held) {
  guide_.goTo(destination);
  screenHeld_ = held;
  wayBegan_ = machine_ ? machine_->frameNumber() : 0;
}

// For the page's tests: every key given to the machine, by the frame at
// whose start it went in.
void WebHost::logKey(uint64_t frame, pc::Key key, bool press) {
  keyGiven(double(frame), pc::keyName(key).data(), press);
}

// A screen at rest is read once a frame that began at rest has shown it
// (what the program wrote as it came to rest shows only then).
void WebHost::take(const pc::FrameRecord& record) {
  bool taken = record.picture && !screenHeld_;
  if (taken) takePicture(*record.picture);
  frameShown(double(record.number), ended_, taken);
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
  if (!lockAsked_) {
    pump_.lockToDisplay(0);
    lockAsked_ = true;
  }
  return pump_.refreshed(when);
}

// After the end a key press starts the program again; it does not reach the
// new run. Until then the pump gives each key to the machine at the start of
// the frame that begins once the page has had its turn.
void WebHost::key(pc::Key key, bool down, pump::Time when) {
  if (ended_) {
    if (down) restartAsked_ = true;
    return;
  }
  giveUpTheWay();
  if (down == pump_.held(key)) return;
  if (down)
    pump_.press(key, when);
  else
    pump_.release(key, when);
  logKey(machine_->frameNumber(), key, down);
}

void WebHost::releaseHeldKeys() {
  if (!machine_) return;
  for (unsigned k = 0; k < pc::KEY_COUNT; ++k)
    if (pump_.held(pc::Key(k))) logKey(machine_->frameNumber(), pc::Key(k), false);
  pump_.releaseAll(now());
}

void WebHost::restart() { restartAsked_ = true; }

// Only the lines whose change counts moved are sent again: to the card as
// they are, or converted and scaled here.
void WebHost::takePicture(const pc::Picture& picture) {
  bool any = false;
  for (unsigned line = 0; line < HEIGHT; ++line) {
    if (picture.lineChanges[line] == shownChanges_[line]) continue;
    shownChanges_[line] = picture.lineChanges[line];
    changedRows_[line] = true;
    any = true;
    if (onCard_) continue;
    const uint32_t* from = picture.line(line);
    uint32_t* to = &rgba_[size_t(line) * pc::Picture::WIDTH];
    for (unsigned x = 0; x < pc::Picture::WIDTH; ++x) to[x] = canvasPixel(from[x]);
  }
  if (!any) return;
  if (onCard_)
    sendLines(picture);
  else
    showScaled(false);
}

// The ring lines drawn again since they were last sent, in runs that lie one
// after another in the ring (and in memory), then the picture drawn from
// the ring's turn: a scrolled picture sends only the lines that came into
// view.
void WebHost::sendLines(const pc::Picture& picture) {
  auto ringLine = [&](unsigned ring) { return picture.line((ring + HEIGHT - picture.ringLine(0)) % HEIGHT); };
  for (unsigned ring = 0; ring < HEIGHT;) {
    if (picture.ringLineChanges[ring] == sentRingChanges_[ring]) {
      ++ring;
      continue;
    }
    unsigned first = ring;
    for (; ring < HEIGHT && picture.ringLineChanges[ring] != sentRingChanges_[ring]; ++ring)
      sentRingChanges_[ring] = picture.ringLineChanges[ring];
    showLines(ringLine(first), int(first), int(ring - first));
  }
  std::fill(changedRows_.begin(), changedRows_.end(), false);
  ringTop_ = picture.ringLine(0);
  drawPicture(int(ringTop_));
}

const uint8_t* WebHost::pictureRgba() {
  exported_.resize(size_t(pc::Picture::WIDTH) * HEIGHT);
  if (machine_) {
    const pc::Picture& picture = machine_->picture();
    for (unsigned line = 0; line < HEIGHT; ++line)
      std::transform(picture.line(line), picture.line(line) + pc::Picture::WIDTH,
                     &exported_[size_t(line) * pc::Picture::WIDTH], canvasPixel);
  }
  return reinterpret_cast<const uint8_t*>(exported_.data());
}

void WebHost::showAnew() {
  if (!machine_) return;
  std::fill(shownChanges_.begin(), shownChanges_.end(), ~uint64_t(0));
  std::fill(sentRingChanges_.begin(), sentRingChanges_.end(), ~uint64_t(0));
  takePicture(machine_->picture());
}

void WebHost::resize(int width, int height) {
  window::PictureLayout layout = window::layoutPicture(width, height);
  target_ = layout.target;
  placePicture(target_.x, target_.y, target_.width, target_.height);
  if (onCard_) {
    sendTaps();
    drawPicture(int(ringTop_));
    return;
  }
  scaler_.resize(int(pc::Picture::WIDTH), int(HEIGHT), target_.width, target_.height);
  scaled_.assign(size_t(target_.width) * size_t(target_.height), OPAQUE);
  showScaled(true);
}

// The coverage weights of the picture's size on the page, across and down,
// for the card to scale by: for each pixel its first dot, how many dots it
// covers and their weights, as many numbers a pixel as the most dots any
// pixel covers needs.
void WebHost::sendTaps() {
  auto across = window::coverageTaps(int(pc::Picture::WIDTH), target_.width);
  auto down = window::coverageTaps(int(HEIGHT), target_.height);
  size_t most = 1;
  for (const auto* taps : {&across, &down})
    for (const window::Taps& t : *taps) most = std::max(most, t.weights.size());
  const size_t stride = most + 2;
  auto table = [stride](const std::vector<window::Taps>& taps) {
    std::vector<int32_t> numbers(taps.size() * stride);
    for (size_t p = 0; p < taps.size(); ++p) {
      numbers[p * stride] = taps[p].first;
      numbers[p * stride + 1] = int32_t(taps[p].weights.size());
      std::copy(taps[p].weights.begin(), taps[p].weights.end(), numbers.begin() + ptrdiff_t(p * stride + 2));
    }
    return numbers;
  };
  std::vector<int32_t> acrossTable = table(across), downTable = table(down);
  setTaps(acrossTable.data(), downTable.data(), int(stride));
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
