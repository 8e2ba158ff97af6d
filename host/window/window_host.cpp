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
#include "host/window/screenshot.h"
#include "host/window/x_errors.h"
#include "machine/hardware.h"

namespace window {
namespace {

constexpr const char* TITLE = "QuorView";
constexpr const char* BOOT_COMMAND = "QUORVIEW";
constexpr int PICTURE_PITCH = int(pc::Picture::WIDTH * sizeof(uint32_t));
constexpr int MINIMUM_WIDTH = 320, MINIMUM_HEIGHT = 240;
constexpr uint64_t TITLE_NOTE_FRAMES = uint64_t(4 * hw::FRAMES_PER_SECOND);
constexpr uint64_t IDLE_WAKE_FRAMES = 70;  // an idle host still looks in once a second
constexpr uint8_t BLINK_ATTRIBUTE = 0x80;

uint64_t blinkPhase(uint64_t frame) {
  return ((frame / hw::CURSOR_BLINK_FRAMES) & 1) | ((frame / hw::ATTRIBUTE_BLINK_FRAMES) & 1) << 1;
}

// The first frame from `from` on that blinks otherwise than frame `shown`.
uint64_t firstBlinkChange(uint64_t from, uint64_t shown) {
  while (blinkPhase(from) == blinkPhase(shown)) ++from;
  return from;
}

// With no display to be had, SDL falls back on drivers that draw where no one
// sees it; they are for those who ask for them by name (SDL_VIDEODRIVER).
bool showsAnything(const char* driver) {
  std::string_view name = driver ? driver : "";
  if (name != "offscreen" && name != "dummy") return true;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return asked && std::string_view(asked).find(name) != std::string_view::npos;
}

// SDL's own software renderer, or OpenGL drawn by the processor (Mesa's
// llvmpipe and softpipe, as where there is no graphics card).
bool drawsInSoftware(const SDL_RendererInfo& info) {
  std::string_view name = info.name;
  if (name == "software") return true;
  if (name.rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* renderer = getString ? getString(GL_RENDERER_NAME) : nullptr;
  if (!renderer) return false;
  std::string_view drawnBy = reinterpret_cast<const char*>(renderer);
  for (std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (drawnBy.find(software) != std::string_view::npos) return true;
  return false;
}

}  // namespace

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
  Uint32 vsync = timing == pacing::TimingChoice::Exact ? 0 : SDL_RENDERER_PRESENTVSYNC;
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE | vsync);
  if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, vsync);
  if (!renderer_) {
    *error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, MINIMUM_WIDTH, MINIMUM_HEIGHT);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  maxTextureWidth_ = info.max_texture_width;
  maxTextureHeight_ = info.max_texture_height;
  // SDL's software renderer draws geometry unfiltered.
  byCoverage_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) && std::string_view(info.name) != "software";
  // SDL takes an empty name as none asked for; so does the host.
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  bool named = asked && *asked;
  bool onSurface = !named && drawsInSoftware(info) && useWindowSurface();
  if (!onSurface) createPictureTexture();
  if (!onSurface && !picture_) {
    *error = SDL_GetError();
    return false;
  }
  // Presents drawn in software (or on a display with no refresh, as Xvfb's)
  // do not wait for the display: exact time there.
  mayLock_ = !onSurface && (info.flags & SDL_RENDERER_PRESENTVSYNC) && !drawsInSoftware(info);
  if (timing == pacing::TimingChoice::Display && !mayLock_)
    std::fputs("quorview: QUORVIEW_TIMING is display, but presents here cannot wait for the display "
               "(no vertical sync, or drawing in software); the timing is exact.\n",
               stderr);
  if (renderer_ && !mayLock_) SDL_RenderSetVSync(renderer_, 0);
  SDL_ShowWindow(window_);
  present();
  return true;
}

// Without a graphics card the picture is scaled here, straight into the
// window's pixels, and only the rows that changed are sent to the display:
// a renderer in software would redraw the whole window every frame. SDL would
// otherwise back the window's surface with a renderer of its own again.
bool WindowHost::useWindowSurface() {
  SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_GetWindowSurface(window_)) {
    surfaceView_ = true;
    return true;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  return false;
}

WindowHost::~WindowHost() {
  if (machine_) machine_->setFrameListener(nullptr);
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  if (across_) SDL_DestroyTexture(across_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void WindowHost::createPictureTexture() {
  picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                               int(pc::Picture::WIDTH), int(pc::Picture::HEIGHT));
  if (picture_) SDL_UpdateTexture(picture_, nullptr, shown_->pixels.data(), PICTURE_PITCH);
}

int WindowHost::run(const std::vector<std::string>& arguments) {
  pc::Machine machine;
  machine.boot(BOOT_COMMAND);
  machine.setStandardOutput([](char c) {
    std::fputc(c, stdout);
    std::fflush(stdout);
  });
  machine.setStandardError([](char c) { std::fputc(c, stderr); });
  attach(machine);
  int status = 0;
  try {
    status = runProgram(machine, arguments);
    machine.showDosPrompt();
    awaitDismissal();
    for (;;) machine.runToFrameEnd();
  } catch (const pc::HostStop&) {
  }
  machine.setFrameListener(nullptr);
  machine_ = nullptr;
  held_.reset();
  return status;
}

void WindowHost::attach(pc::Machine& machine) {
  machine_ = &machine;
  machine.setPicturesWanted(true);
  machine.setFrameListener(this);
  boundary_ = machine.frameNumber();
  pacer_ = pacing::Pacer(pacing::Clock::now(), boundary_);
  lockToDisplayIfAllowed();
  shown_ = &blank_;
  dismissOnKey_ = false;
  drawnFrame_.reset();
  idle_ = false;
  catchUpTo_ = 0;
  held_.reset();
}

void WindowHost::awaitDismissal() {
  releaseHeldKeys();
  dismissOnKey_ = true;
  idle_ = false;  // the prompt is new on the screen
  machine_->setPicturesWanted(true);
}

// Each boundary: the finished picture taken, the wall clock caught up with
// (or, while the program is idle, waited on), the picture shown, the window's
// events taken into the machine, and the next frame's picture asked for only
// if it can differ.
void WindowHost::frameFinished(const pc::FrameRecord& record) {
  if (record.picture) {
    takePicture(*record.picture);
    drawnFrame_ = record.number;
  }
  boundary_ = record.number + 1;
  if (pictureSettled() && !redraw_ && boundary_ >= catchUpTo_ && !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
    catchUpTo_ = waitWhileIdle();
  bool catchingUp = boundary_ < catchUpTo_;
  if (!catchingUp) showInTime();
  if (observer_ && machine_) observer_->boundaryReached(*machine_, boundary_);
  if (!catchingUp) pumpEvents();  // events that came during a wait belong to now
  if (machine_) askForPictures();
}

void WindowHost::showInTime() {
  if (pacer_.locked()) {
    presentAtRefreshes();
  } else {
    auto now = pacing::Clock::now();
    auto due = pacer_.due(boundary_, now);
    if (due > now) std::this_thread::sleep_until(due);
    if (redraw_) present();
  }
  if (titleResetBoundary_ && boundary_ >= titleResetBoundary_) {
    titleResetBoundary_ = 0;
    SDL_SetWindowTitle(window_, TITLE);
  }
}

// Each present waits for the display's next refresh; the picture is
// presented again until the pacer has counted its refreshes.
void WindowHost::presentAtRefreshes() {
  do present();
  while (pacer_.refreshed(pacing::Clock::now(), boundary_) == 0 && pacer_.locked());
  if (!pacer_.locked()) SDL_RenderSetVSync(renderer_, 0);  // the presents showed no display's rate
}

void WindowHost::lockToDisplayIfAllowed() {
  if (!mayLock_) return;
  SDL_RenderSetVSync(renderer_, 1);
  pacer_.lockToDisplay(displayRefreshHz(), boundary_, pacing::Clock::now());
}

// The rate the system gives for the window's display now (0 when unknown).
double WindowHost::displayRefreshHz() const {
  SDL_DisplayMode mode{};
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

void WindowHost::askForPictures() {
  bool idle = programIdle();
  if (idle && !idle_) idleFrom_ = machine_->frameNumber();
  idle_ = idle;
  bool blinkTurns = drawnFrame_ && blinkPhase(machine_->frameNumber()) != blinkPhase(*drawnFrame_);
  machine_->setPicturesWanted(!pictureSettled() || (blinkTurns && blinkShows()));
}

// What the program did last (a colour loaded in the retrace, say) may show
// only in the frame after: the picture is settled once a frame that began
// with the program already idle has been drawn.
bool WindowHost::pictureSettled() const { return idle_ && drawnFrame_ && *drawnFrame_ >= idleFrom_; }

// While the program waits on input with the keyboard silent (or has ended),
// nothing can change the picture but the blink: the host sleeps
// until a window event or the next blink that shows, then runs the frames the
// wall clock has passed at once. Returns the boundary it has reached.
uint64_t WindowHost::waitWhileIdle() {
  uint64_t wake = boundary_ + IDLE_WAKE_FRAMES;
  if (blinkShows()) wake = std::min(wake, firstBlinkChange(boundary_, *drawnFrame_));
  auto now = pacing::Clock::now();
  auto until = pacer_.due(wake, now);
  if (until > now) {
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    SDL_WaitEventTimeout(nullptr, int(wait.count()));
  }
  return pacer_.reachedBy(pacing::Clock::now());
}

bool WindowHost::programIdle() const {
  return dismissOnKey_ || (machine_->waitingOnInput() && machine_->keyboardIdle());
}

// The cursor shows unless it is switched off; characters blink where blinking
// is on and an attribute asks for it.
bool WindowHost::blinkShows() const {
  if (!(machine_->crtcRegister(hw::CRTC_CURSOR_START) & hw::CURSOR_START_DISABLE)) return true;
  if (!(machine_->attributeRegister(hw::ATTRIBUTE_MODE_CONTROL) & hw::ATTRIBUTE_MODE_BLINK)) return false;
  const uint8_t* memory = machine_->displayMemory();
  for (uint32_t attribute = 1; attribute < hw::DISPLAY_MEMORY_BYTES; attribute += 2)
    if (memory[attribute] & BLINK_ATTRIBUTE) return true;
  return false;
}

// Most frames of a run show what the one before showed (a menu waiting for a
// key), and most of the rest change a few rows (a glide): only the rows whose
// change counts moved are sent on. A picture not seen before is new throughout.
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
  if (!surfaceView_) uploadChangedRows();
}

void WindowHost::uploadChangedRows() {
  for (int row = 0; row < int(pc::Picture::HEIGHT);) {
    if (!changedRows_[size_t(row)]) {
      ++row;
      continue;
    }
    int end = row;
    while (end < int(pc::Picture::HEIGHT) && changedRows_[size_t(end)]) changedRows_[size_t(end++)] = false;
    SDL_Rect rows{0, row, int(pc::Picture::WIDTH), end - row};
    SDL_UpdateTexture(picture_, &rows, &shown_->pixels[size_t(row) * pc::Picture::WIDTH], PICTURE_PITCH);
    row = end;
  }
}

void WindowHost::present() {
  if (surfaceView_) {
    presentOnSurface();
    return;
  }
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer_);
  drawPicture(layoutPicture(width, height));
  SDL_RenderPresent(renderer_);
  redraw_ = false;
  if (observer_) observer_->presented();
}

// The rows a changed line reaches, scaled into the window's pixels and sent
// on. A new surface (the window was resized) or lost pixels: black all round,
// and the picture scaled anew.
void WindowHost::presentOnSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  PictureLayout layout = layoutPicture(surface->w, surface->h);
  bool whole = repaintWhole_ || surface != scaledInto_ || layout.target != scaledTarget_;
  if (whole) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    scaler_.resize(int(pc::Picture::WIDTH), int(pc::Picture::HEIGHT), layout.target.width, layout.target.height);
    scaledInto_ = surface;
    scaledTarget_ = layout.target;
  }
  // In any other format than the picture's the rows are scaled beside the
  // surface, then converted into it.
  bool direct = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xFF0000 &&
                surface->format->Gmask == 0xFF00 && surface->format->Bmask == 0xFF;
  const Rect& t = layout.target;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  uint8_t* origin = static_cast<uint8_t*>(surface->pixels) + size_t(t.y) * surface->pitch +
                    size_t(t.x) * surface->format->BytesPerPixel;
  if (!direct) scaledBeside_.resize(size_t(t.width) * size_t(t.height));
  uint8_t* into = direct ? origin : reinterpret_cast<uint8_t*>(scaledBeside_.data());
  int pitch = direct ? surface->pitch : t.width * 4;
  std::vector<RowSpan> spans = scaler_.scale(shown_->pixels.data(), changedRows_, into, pitch);
  if (!direct) {
    for (const RowSpan& span : spans)
      SDL_ConvertPixels(t.width, span.end - span.first, SDL_PIXELFORMAT_RGB888, into + size_t(span.first) * pitch,
                        pitch, surface->format->format, origin + size_t(span.first) * surface->pitch,
                        surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  std::fill(changedRows_.begin(), changedRows_.end(), false);
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else {
    std::vector<SDL_Rect> rects;
    for (const RowSpan& span : spans) rects.push_back({t.x, t.y + span.first, t.width, span.end - span.first});
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window_, rects.data(), int(rects.size()));
  }
  repaintWhole_ = false;
  redraw_ = false;
  if (observer_) observer_->presented();
}

void WindowHost::drawPicture(const PictureLayout& layout) {
  bool enlarging = layout.target.width >= int(pc::Picture::WIDTH) && layout.target.height >= int(pc::Picture::HEIGHT);
  if (byCoverage_ && enlarging && drawByCoverage(layout.target)) return;
  drawByEnlarging(layout);
}

namespace {

constexpr SDL_Color OPAQUE_WHITE{255, 255, 255, 255};

// A rectangle of `where` filled from the texture rectangle `from` (in 0..1
// texture coordinates); a zero-wide `from` samples one column (or row) of it
// across the whole strip.
void addStrip(std::vector<SDL_Vertex>& vertices, std::vector<int>& corners, SDL_FRect where, SDL_FRect from) {
  int first = int(vertices.size());
  float right = where.x + where.w, bottom = where.y + where.h;
  float fromRight = from.x + from.w, fromBottom = from.y + from.h;
  vertices.push_back({{where.x, where.y}, OPAQUE_WHITE, {from.x, from.y}});
  vertices.push_back({{right, where.y}, OPAQUE_WHITE, {fromRight, from.y}});
  vertices.push_back({{right, bottom}, OPAQUE_WHITE, {fromRight, fromBottom}});
  vertices.push_back({{where.x, bottom}, OPAQUE_WHITE, {from.x, fromBottom}});
  for (int corner : {0, 1, 2, 0, 2, 3}) corners.push_back(first + corner);
}

}  // namespace

// Scaling by coverage, one direction at a time: first across into a texture as
// wide as the target, one strip per target column sampling the picture at
// that column's coverage position; then down into the window, one strip per
// target row. The renderer's bilinear filter does the mixing.
bool WindowHost::drawByCoverage(const Rect& target) {
  const int width = int(pc::Picture::WIDTH), height = int(pc::Picture::HEIGHT);
  if (!across_ || coverageFor_.width != target.width) {
    if (across_) SDL_DestroyTexture(across_);
    across_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, target.width, height);
    if (!across_) return false;
    SDL_SetTextureScaleMode(across_, SDL_ScaleModeLinear);
    coverageFor_ = {};
  }
  if (coverageFor_ != target) {
    acrossStrips_.clear();
    acrossCorners_.clear();
    downStrips_.clear();
    downCorners_.clear();
    std::vector<float> columns = coverageSamples(width, target.width), rows = coverageSamples(height, target.height);
    for (int x = 0; x < target.width; ++x)
      addStrip(acrossStrips_, acrossCorners_, {float(x), 0, 1, float(height)}, {columns[x] / width, 0, 0, 1});
    for (int y = 0; y < target.height; ++y)
      addStrip(downStrips_, downCorners_, {float(target.x), float(target.y + y), float(target.width), 1},
               {0, rows[y] / height, 1, 0});
    coverageFor_ = target;
  }
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeLinear);
  SDL_SetRenderTarget(renderer_, across_);
  int drawn = SDL_RenderGeometry(renderer_, picture_, acrossStrips_.data(), int(acrossStrips_.size()),
                                 acrossCorners_.data(), int(acrossCorners_.size()));
  SDL_SetRenderTarget(renderer_, nullptr);
  return drawn == 0 && SDL_RenderGeometry(renderer_, across_, downStrips_.data(), int(downStrips_.size()),
                                          downCorners_.data(), int(downCorners_.size())) == 0;
}

// Where the renderer cannot filter geometry: enlarging by whole factors with
// nearest neighbour keeps every dot the same size, and the filtered step down
// to the target then only blends at dot edges, and not at all where a factor
// is whole.
void WindowHost::drawByEnlarging(const PictureLayout& layout) {
  SDL_Rect target{layout.target.x, layout.target.y, layout.target.width, layout.target.height};
  int enlargedWidth = layout.prescaleX * int(pc::Picture::WIDTH);
  int enlargedHeight = layout.prescaleY * int(pc::Picture::HEIGHT);
  bool fits = (!maxTextureWidth_ || enlargedWidth <= maxTextureWidth_) &&
              (!maxTextureHeight_ || enlargedHeight <= maxTextureHeight_);
  bool enlarge = (layout.prescaleX > 1 || layout.prescaleY > 1) && fits && SDL_RenderTargetSupported(renderer_);
  if (enlarge && (!enlarged_ || enlargedFor_.prescaleX != layout.prescaleX ||
                  enlargedFor_.prescaleY != layout.prescaleY)) {
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, enlargedWidth,
                                  enlargedHeight);
    if (enlarged_) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    enlargedFor_ = layout;
  }
  if (enlarge && enlarged_) {
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    SDL_SetRenderTarget(renderer_, enlarged_);
    SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, enlarged_, nullptr, &target);
    return;
  }
  SDL_SetTextureScaleMode(picture_, enlarge ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  SDL_RenderCopy(renderer_, picture_, nullptr, &target);
}

// Taken with SDL_PeepEvents: SDL_PollEvent stops at the marker that waiting
// for events leaves in the queue, a frame too early.
void WindowHost::pumpEvents() {
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (event.type) {
      case SDL_QUIT: throw pc::HostStop{};
      case SDL_KEYDOWN: keyDown(event.key); break;
      case SDL_KEYUP: keyUp(event.key); break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw pc::HostStop{};
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releaseHeldKeys();
        redraw_ = repaintWhole_ = true;
        break;
      case SDL_RENDER_TARGETS_RESET: redraw_ = true; break;
      case SDL_RENDER_DEVICE_RESET:  // the textures lost their contents
        if (enlarged_) SDL_DestroyTexture(enlarged_);
        if (across_) SDL_DestroyTexture(across_);
        enlarged_ = across_ = nullptr;
        SDL_DestroyTexture(picture_);
        createPictureTexture();
        redraw_ = true;
        break;
      default: break;
    }
  }
}

std::vector<uint32_t> WindowHost::shownPixels(int* width, int* height) const {
  if (surfaceView_) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    *width = surface ? surface->w : 0;
    *height = surface ? surface->h : 0;
    std::vector<uint32_t> pixels(size_t(*width) * size_t(*height));
    if (surface)
      SDL_ConvertPixels(*width, *height, surface->format->format, surface->pixels, surface->pitch,
                        SDL_PIXELFORMAT_RGB888, pixels.data(), *width * 4);
    return pixels;
  }
  SDL_GetRendererOutputSize(renderer_, width, height);
  std::vector<uint32_t> pixels(size_t(*width) * size_t(*height));
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), *width * 4);
  return pixels;
}

void WindowHost::keyDown(const SDL_KeyboardEvent& event) {
  if (event.repeat) return;  // the stand-in keyboard repeats by itself
  switch (hotKeyFor(event.keysym.scancode, event.keysym.mod)) {
    case HotKey::ToggleFullscreen: toggleFullscreen(); return;
    case HotKey::Screenshot: saveScreenshotNow(); return;
    case HotKey::None: break;
  }
  if (dismissOnKey_) throw pc::HostStop{};
  auto key = pcKeyFor(event.keysym.scancode);
  if (!key || held_[unsigned(*key)] || !machine_) return;
  held_[unsigned(*key)] = true;
  machine_->pressKey(*key);
}

// Only keys whose press the machine got are released there: a hot key's
// release, or Enter's after Alt+Enter, is the window's own.
void WindowHost::keyUp(const SDL_KeyboardEvent& event) {
  auto key = pcKeyFor(event.keysym.scancode);
  if (!key || !held_[unsigned(*key)]) return;
  held_[unsigned(*key)] = false;
  machine_->releaseKey(*key);
}

// A key let go while another window has the keyboard never reaches us; without
// this it would go on repeating.
void WindowHost::releaseHeldKeys() {
  for (unsigned k = 0; k < pc::KEY_COUNT; ++k)
    if (held_[k]) machine_->releaseKey(pc::Key(k));
  held_.reset();
}

// Fullscreen at a mode of the desktop's size refreshing at the machine's own
// rate where the display offers one (every frame shown once, in exact time),
// else over the desktop as it is. Leaving it, SDL gives the desktop its
// mode back.
void WindowHost::toggleFullscreen() {
  bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
  std::optional<SDL_DisplayMode> machineRate = fullscreen ? std::nullopt : machineRateMode();
  if (machineRate) SDL_SetWindowDisplayMode(window_, &*machineRate);
  Uint32 mode = machineRate ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (SDL_SetWindowFullscreen(window_, fullscreen ? 0 : mode) != 0 && machineRate)
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
  redraw_ = repaintWhole_ = true;
  lockToDisplayIfAllowed();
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

void WindowHost::showInTitle(const std::string& note) {
  SDL_SetWindowTitle(window_, (std::string(TITLE) + " \xE2\x80\x94 " + note).c_str());
  titleResetBoundary_ = boundary_ + TITLE_NOTE_FRAMES;
}

}  // namespace window
