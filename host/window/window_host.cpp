#include "host/window/window_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "flow/program.h"
#include "host/window/keys.h"
#include "host/window/layout.h"
#include "host/window/screenshot.h"
#include "host/window/x_errors.h"
#include "host/window/x_window.h"
#include "machine/hardware.h"
#include "machine/vga/screen_text.h"

namespace window {
namespace {

constexpr const char* TITLE = "QuorView";
constexpr int MINIMUM_WIDTH = 320, MINIMUM_HEIGHT = 240;
constexpr uint64_t TITLE_NOTE_FRAMES = uint64_t(4 * hw::FRAMES_PER_SECOND);

// With no display to be had, SDL falls back on drivers that draw where no one
// sees it; they are for those who ask for them by name (SDL_VIDEODRIVER).
bool showsAnything(const char* driver) {
  std::string_view name = driver ? driver : "";
  if (name != "offscreen" && name != "dummy") return true;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return asked && std::string_view(asked).find(name) != std::string_view::npos;
}

// Real time, resting while nothing can change, pictures drawn only while they can.
pump::Pump::Options pumpOptions() {
  pump::Pump::Options options;
  options.pace = pump::Pace::RealTime;
  options.pictures = pump::Pictures::WhileTheyChange;
  options.rests = true;
  return options;
}

}  // namespace

WindowHost::WindowHost() : pump_(*this, pumpOptions()) {}

std::unique_ptr<WindowHost> WindowHost::open(std::string* error) {
  std::unique_ptr<WindowHost> host(new WindowHost);
  if (!host->create(error)) return nullptr;
  return host;
}

bool WindowHost::create(std::string* error) {
  SDL_SetHint(SDL_HINT_APP_NAME, TITLE);
  // Without a display to name, SDL's probes would only print their own
  // complaints above the terminal view that follows.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) {
    *error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  // Before SDL's own handler: SDL puts back the one it found as it closes
  // the display, when the last errors of a closed window arrive.
  tolerateClosedWindows();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return false;
  }
  if (!showsAnything(SDL_GetCurrentVideoDriver())) {
    *error = "no display was found";
    return false;
  }
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  Size size = firstWindowSize(usable.w, usable.h);
  // Hidden until the way of drawing is settled: an OpenGL renderer makes
  // the window again, and one drawing in software gives way to the surface.
  window_ = SDL_CreateWindow(TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  auto timing = pacing::timingChoice(std::getenv("QUORVIEW_TIMING")).value_or(pacing::TimingChoice::Default);
  if (window_) presenter_ = makePresenter(window_, timing != pacing::TimingChoice::Exact, error);
  if (!presenter_) {
    if (!window_) *error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, MINIMUM_WIDTH, MINIMUM_HEIGHT);
  mayLock_ = timing != pacing::TimingChoice::Exact && presenter_->canWaitForDisplay();
  if (timing == pacing::TimingChoice::Display && !mayLock_)
    std::fputs("quorview: QUORVIEW_TIMING is display, but presents here cannot wait for the display "
               "(no vertical sync, or drawing in software); the timing is exact.\n",
               stderr);
  if (!mayLock_) presenter_->waitForDisplay(false);
  presenter_->take(blank_, changedRows_);
  watchWindowEvents();
  SDL_ShowWindow(window_);
  presentNow();
  return true;
}

WindowHost::~WindowHost() {
  pump_.attach(nullptr);
  presenter_.reset();
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

int WindowHost::run(const std::vector<std::string>& arguments) {
  pc::Machine machine;
  machine.setStandardOutput([](char c) {
    std::fputc(c, stdout);
    std::fflush(stdout);
  });
  machine.setStandardError([](char c) { std::fputc(c, stderr); });
  attach(machine);
  std::optional<int> status = pump_.run([&](pc::Machine& m) { return runProgram(m, arguments); }, arguments);
  if (status) {
    try {
      machine.showDosPrompt();
      awaitDismissal();
      for (;;) machine.runToFrameEnd();
    } catch (const pc::HostStop&) {
    }
  }
  pump_.attach(nullptr);
  machine_ = nullptr;
  return status.value_or(0);
}

void WindowHost::attach(pc::Machine& machine) {
  machine_ = &machine;
  pump_.attach(&machine);
  boundary_ = machine.frameNumber();
  pump_.keepExactTime();
  lockToDisplayIfAllowed();
  shown_ = &blank_;
  dismissOnKey_ = false;
  drawnFrame_.reset();
}

void WindowHost::awaitDismissal() {
  pump_.programEnded();
  dismissOnKey_ = true;
}

bool WindowHost::lockedToDisplay() const { return pump_.pacer().locked(); }

void WindowHost::showFrame(const pc::FrameRecord& record) {
  take(record);
  presentNow();
  handleEvents();
}

void WindowHost::frameEnded(const pc::FrameRecord& record) { boundary_ = record.number + 1; }

// Most frames of a run show what the one before showed (a menu waiting for a
// key), and most of the rest change a few rows (a glide): only the rows whose
// change counts moved are sent on.
void WindowHost::take(const pc::FrameRecord& record) {
  if (record.picture) {
    takePicture(*record.picture);
    drawnFrame_ = record.number;
  }
  if (titleResetBoundary_ && boundary_ >= titleResetBoundary_) {
    titleResetBoundary_ = 0;
    setWindowTitle(window_, TITLE);
  }
}

// Locked to the display, every refresh is presented (each present waits for
// it); in exact time, a picture only when it is new.
void WindowHost::present() {
  if (lockedToDisplay() || redraw_) presentNow();
}

void WindowHost::boundaryReached(uint64_t boundary) {
  if (observer_ && machine_) observer_->boundaryReached(*machine_, boundary);
}

// Resting, the window's events are handled as they come, and the first
// ends the rest. Otherwise the host sleeps until `until` and handles what
// came then: handled part way through a frame, a window destroyed by
// another client made Mesa's software OpenGL crash now and then in the
// next present.
void WindowHost::wait(pump::Time until, bool restless) {
  if (!restless) {
    std::this_thread::sleep_until(until);
    handleEvents();
    return;
  }
  while (!handleEvents()) {
    auto now = pacing::Clock::now();
    if (now >= until) return;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    SDL_WaitEventTimeout(nullptr, int(left.count()));
  }
}

std::optional<uint64_t> WindowHost::shownInFull() const { return redraw_ ? std::nullopt : drawnFrame_; }

// The presents showed no display's rate: they stop waiting for one.
void WindowHost::lockedToDisplay(bool locked) { presenter_->waitForDisplay(locked); }

void WindowHost::lockToDisplayIfAllowed() {
  if (!mayLock_) return;
  presenter_->waitForDisplay(true);
  pump_.lockToDisplay(displayRefreshHz());
}

// The rate the system gives for the window's display now (0 when unknown).
double WindowHost::displayRefreshHz() const {
  SDL_DisplayMode mode{};
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

// When a key went down or up: by the X server's time of it where SDL got it
// from X (it reads events only at the frames' boundaries), else when SDL
// took it in (a key pushed into its queue, as the tests do).
pump::Time WindowHost::keyTime(const SDL_KeyboardEvent& event) {
  Uint32 happened = keyHappened_.value_or(event.timestamp);
  keyHappened_.reset();
  return eventTime(happened);
}

// SDL's time stamps (milliseconds since SDL began) on the pump's clock.
pump::Time WindowHost::eventTime(Uint32 timestamp) const {
  auto now = pacing::Clock::now();
  Uint32 age = SDL_GetTicks() - timestamp;
  return now - std::chrono::milliseconds(age);
}

// A picture not seen before is new throughout.
void WindowHost::takePicture(const pc::Picture& picture) {
  bool fresh = &picture != shown_;
  bool any = false;
  for (unsigned row = 0; row < pc::Picture::HEIGHT; ++row) {
    if (!fresh && picture.lineChanges[row] == shownChanges_[row]) continue;
    shownChanges_[row] = picture.lineChanges[row];
    changedRows_[row] = true;
    any = true;
  }
  shown_ = &picture;
  if (!any) return;
  redraw_ = true;
  presenter_->take(picture, changedRows_);
  std::fill(changedRows_.begin(), changedRows_.end(), false);
}

void WindowHost::presentNow() {
  presenter_->present(repaintWhole_);
  repaintWhole_ = false;
  redraw_ = false;
  if (observer_) observer_->presented();
}

// Taken with SDL_PeepEvents: SDL_PollEvent stops at the marker that waiting
// for events leaves in the queue, a frame too early.
bool WindowHost::handleEvents() {
  SDL_PumpEvents();
  SDL_Event event;
  bool any = false;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    any = any || event.type != SDL_POLLSENTINEL;
    switch (event.type) {
      case SDL_QUIT: throw pc::HostStop{};
      case SDL_KEYDOWN: keyDown(event.key); break;
      case SDL_KEYUP: keyUp(event.key); break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw pc::HostStop{};
        // A key let go while another window has the keyboard never reaches
        // us; without this it would go on repeating.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) pump_.releaseAll(eventTime(event.window.timestamp));
        // On another display, or back from being hidden (when presents may
        // not have waited), the display's rate is learned again.
        if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED || event.window.event == SDL_WINDOWEVENT_RESTORED)
          lockToDisplayIfAllowed();
        redraw_ = repaintWhole_ = true;
        break;
      case SDL_RENDER_TARGETS_RESET: redraw_ = true; break;
      case SDL_SYSWMEVENT:
        if (auto server = keyEventServerTime(event)) keyHappened_ = serverClock_.happened(*server, event.syswm.timestamp);
        if (!destroysWindow(event, window_)) break;
        windowGone();  // what SDL sends it as the host ends can only find it gone
        throw pc::HostStop{};
      case SDL_RENDER_DEVICE_RESET:  // the textures lost their contents
        presenter_->deviceReset();
        redraw_ = true;
        break;
      default: break;
    }
  }
  return any;
}

std::vector<uint32_t> WindowHost::shownPixels(int* width, int* height) const {
  return presenter_->shownPixels(width, height);
}

void WindowHost::keyDown(const SDL_KeyboardEvent& event) {
  pump::Time when = keyTime(event);
  if (event.repeat) return;  // the stand-in keyboard repeats by itself
  switch (hotKeyFor(event.keysym.scancode, event.keysym.sym, event.keysym.mod)) {
    case HotKey::ToggleFullscreen: toggleFullscreen(); return;
    case HotKey::Screenshot: saveScreenshotNow(); return;
    case HotKey::CopyText: copyText(); return;
    case HotKey::None: break;
  }
  if (dismissOnKey_) throw pc::HostStop{};
  if (auto key = pcKeyFor(event.keysym.scancode)) pump_.press(*key, when);
}

// Only keys whose press the machine got are released there (the pump knows
// which): a hot key's release, or Enter's after Alt+Enter, is the window's
// own.
void WindowHost::keyUp(const SDL_KeyboardEvent& event) {
  pump::Time when = keyTime(event);
  if (auto key = pcKeyFor(event.keysym.scancode)) pump_.release(*key, when);
}

// Fullscreen at a mode of the desktop's size refreshing at the machine's own
// rate where the display offers one (every frame shown once, in exact time),
// else over the desktop as it is. Leaving it, SDL gives the desktop its
// mode back. Where no window manager makes windows fullscreen (an X server
// on its own), the window covers the display itself, so that its real size
// is the size it is drawn for.
void WindowHost::toggleFullscreen() {
  bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) || windowedAt_;
  if (fullscreen && windowedAt_) {
    SDL_SetWindowPosition(window_, windowedAt_->x, windowedAt_->y);
    SDL_SetWindowSize(window_, windowedAt_->w, windowedAt_->h);
    windowedAt_.reset();
  } else if (!fullscreen && !windowManaged(window_)) {
    coverDisplay();
  } else {
    std::optional<SDL_DisplayMode> machineRate = fullscreen ? std::nullopt : machineRateMode();
    if (machineRate) SDL_SetWindowDisplayMode(window_, &*machineRate);
    Uint32 mode = machineRate ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (SDL_SetWindowFullscreen(window_, fullscreen ? 0 : mode) != 0 && machineRate)
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
  redraw_ = repaintWhole_ = true;
  lockToDisplayIfAllowed();
}

void WindowHost::coverDisplay() {
  SDL_Rect windowed{}, display{};
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0) return;
  SDL_GetWindowPosition(window_, &windowed.x, &windowed.y);
  SDL_GetWindowSize(window_, &windowed.w, &windowed.h);
  windowedAt_ = windowed;
  SDL_SetWindowPosition(window_, display.x, display.y);
  SDL_SetWindowSize(window_, display.w, display.h);
  SDL_RaiseWindow(window_);
}

std::optional<SDL_DisplayMode> WindowHost::machineRateMode() const {
  int display = SDL_GetWindowDisplayIndex(window_);
  SDL_DisplayMode desktop{};
  if (display < 0 || SDL_GetDesktopDisplayMode(display, &desktop) != 0) return std::nullopt;
  for (int i = 0, count = SDL_GetNumDisplayModes(display); i < count; ++i) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
    if (mode.w == desktop.w && mode.h == desktop.h && pacing::nearMachineRate(mode.refresh_rate)) return mode;
  }
  return std::nullopt;
}

void WindowHost::saveScreenshotNow() {
  try {
    auto path = saveScreenshot(*shown_, picturesFolder(), std::time(nullptr));
    std::fprintf(stderr, "quorview: screenshot saved as %s\n", path.c_str());
    showInTitle("screenshot saved as " + path.string());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "quorview: screenshot not saved: %s\n", failure.what());
    showInTitle("screenshot not saved");
  }
}

// What the window decodes: a document whole, else the screen shown. The
// desktop's clipboard asks the window for it whenever another program pastes
// it, for as long as the window is open.
void WindowHost::copyText() {
  if (!machine_) return;
  std::string text = pc::windowText(machine_->lastFrame(), machine_->displayMemory());
  bool document = std::count(text.begin(), text.end(), '\n') > long(hw::SCREEN_ROWS);
  if (SDL_SetClipboardText(text.c_str()) != 0) {
    std::fprintf(stderr, "quorview: the screen was not copied: %s\n", SDL_GetError());
    showInTitle("the screen was not copied");
    return;
  }
  showInTitle(document ? "document copied as text" : "screen copied as text");
}

void WindowHost::showInTitle(const std::string& note) {
  setWindowTitle(window_, std::string(TITLE) + " \xE2\x80\x94 " + note);
  titleResetBoundary_ = boundary_ + TITLE_NOTE_FRAMES;
}

}  // namespace window
