// The window host on SDL's headless video driver: the real host code and a
// real machine (and, for whole runs, the real program), with key and window
// events pushed into SDL's queue as a desktop would deliver them.
#include "host/window/window_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "host/window/layout.h"
#include "flow/program.h"
#include "host/window/screenshot.h"
#include "machine/hardware.h"
#include "test_home.h"
#include "test_png.h"

namespace window {
namespace {

constexpr int WIDTH = int(pc::Picture::WIDTH), HEIGHT = int(pc::Picture::HEIGHT);

void pushKey(Uint32 type, SDL_Scancode scancode, Uint16 modifiers = KMOD_NONE, bool repeat = false) {
  SDL_Event event{};
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  event.key.keysym.mod = modifiers;
  SDL_PushEvent(&event);
}
void press(SDL_Scancode scancode, Uint16 modifiers = KMOD_NONE) { pushKey(SDL_KEYDOWN, scancode, modifiers); }
void release(SDL_Scancode scancode) { pushKey(SDL_KEYUP, scancode); }

void pushWindowEvent(SDL_Window* window, SDL_WindowEventID what) {
  SDL_Event event{};
  event.window.type = SDL_WINDOWEVENT;
  event.window.event = what;
  event.window.windowID = SDL_GetWindowID(window);
  SDL_PushEvent(&event);
}

void pushQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

// SDL's "dummy" driver gives a window with nothing but SDL's software
// renderer, so the host scales the picture itself into the window's pixels,
// as on a desktop without a graphics card; its "offscreen" one, with OpenGL
// asked for by name, a window drawn by OpenGL, as on a desktop with one.
std::unique_ptr<WindowHost> openOn(const char* driver, const char* renderer = nullptr) {
  testing_support::testHome();
  setenv("SDL_VIDEODRIVER", driver, 1);
  if (renderer)
    setenv("SDL_RENDER_DRIVER", renderer, 1);
  else
    unsetenv("SDL_RENDER_DRIVER");
  std::string error;
  auto host = WindowHost::open(&error);
  EXPECT_TRUE(host) << driver << ": " << error;
  return host;
}

class HeadlessWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host = openOn("dummy"));
    ASSERT_TRUE(host->scalesOnProcessor());
  }
  std::unique_ptr<WindowHost> host;
};

// SDL's offscreen pictures keep the size the window was made with, so these
// tests use the first size: 720x540 on its 1024x768 display.
class OpenGlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host = openOn("offscreen", "opengl"));
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(SDL_GetRenderer(host->sdlWindow()), &info);
    ASSERT_EQ(std::string_view(info.name).rfind("opengl", 0), 0u) << "drawn by " << info.name;
  }
  std::unique_ptr<WindowHost> host;
};

// ---- the window -------------------------------------------------------------

TEST_F(HeadlessWindow, OpensATitledResizableWindowOfASensibleSize) {
  SDL_Window* window = host->sdlWindow();
  EXPECT_STREQ(SDL_GetWindowTitle(window), "QuorView");
  Uint32 flags = SDL_GetWindowFlags(window);
  EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
  EXPECT_TRUE(flags & SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Rect usable{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  EXPECT_EQ((Size{width, height}), firstWindowSize(usable.w, usable.h));
}

// A renderer asked for by name is used as asked; an empty name, as SDL takes
// it, asks for none.
TEST(WindowDrawing, TheHostScalesItselfUnlessARendererIsNamed) {
  struct Case {
    const char* renderer;
    bool scalesItself;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"", true}, Case{"software", false}}) {
    auto host = openOn("dummy", c.renderer);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->scalesOnProcessor(), c.scalesItself) << (c.renderer ? c.renderer : "none named");
  }
  unsetenv("SDL_RENDER_DRIVER");
}

// ---- the picture in the window ----------------------------------------------

using PixelRule = std::function<uint32_t(int x, int y)>;

// Each picture painted is news to the window in every line. Its ring of
// lines is turned, as a scrolled machine's is.
pc::Picture paint(const PixelRule& rule) {
  static uint64_t paintings = 0;
  pc::Picture picture;
  picture.scroll(int(paintings % 7) * 61 - 150);
  ++paintings;
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) picture.line(unsigned(y))[x] = rule(x, y);
    picture.lineChanges[size_t(y)] = paintings;
  }
  return picture;
}

class Shown {
 public:
  Shown(int width, int height, std::vector<uint32_t> pixels) : width(width), height(height), pixels_(std::move(pixels)) {}
  uint32_t at(int x, int y) const { return pixels_[size_t(y) * width + x] & 0xFFFFFF; }
  int brightness(int x, int y) const { return int(at(x, y) & 0xFF); }
  const int width, height;

 private:
  std::vector<uint32_t> pixels_;
};

// Shows `picture` in a window of `width` x `height` and reads back what the
// renderer drew.
Shown show(WindowHost& host, const pc::Picture& picture, int width, int height) {
  int shownWidth = 0, shownHeight = 0;
  SDL_GetWindowSize(host.sdlWindow(), &shownWidth, &shownHeight);
  if (shownWidth != width || shownHeight != height) {
    SDL_SetWindowSize(host.sdlWindow(), width, height);
    pushWindowEvent(host.sdlWindow(), SDL_WINDOWEVENT_SIZE_CHANGED);
  }
  static uint64_t number = 0;
  pc::FrameRecord record;
  record.number = number++;
  record.picture = &picture;
  host.showFrame(record);
  host.showFrame(record);  // the size event is handled after the first present
  int outputWidth = 0, outputHeight = 0;
  std::vector<uint32_t> pixels = host.shownPixels(&outputWidth, &outputHeight);
  return Shown(outputWidth, outputHeight, std::move(pixels));
}

TEST_F(HeadlessWindow, ShowsThePictureAtFourByThreeCentredOnBlack) {
  pc::Picture white = paint([](int, int) { return 0xFFFFFFu; });
  Shown shown = show(*host, white, 1920, 1080);
  ASSERT_EQ(shown.width, 1920);
  ASSERT_EQ(shown.height, 1080);
  for (int y = 0; y < 1080; y += 7) {
    SCOPED_TRACE(y);
    EXPECT_EQ(shown.at(0, y), 0u);
    EXPECT_EQ(shown.at(239, y), 0u);
    EXPECT_EQ(shown.at(240, y), 0xFFFFFFu);
    EXPECT_EQ(shown.at(1679, y), 0xFFFFFFu);
    EXPECT_EQ(shown.at(1680, y), 0u);
    EXPECT_EQ(shown.at(1919, y), 0u);
  }
  Shown tall = show(*host, white, 800, 800);
  for (int x = 0; x < 800; x += 7) {
    SCOPED_TRACE(x);
    EXPECT_EQ(tall.at(x, 99), 0u);
    EXPECT_EQ(tall.at(x, 100), 0xFFFFFFu);
    EXPECT_EQ(tall.at(x, 699), 0xFFFFFFu);
    EXPECT_EQ(tall.at(x, 700), 0u);
  }
}

// At a whole factor every VGA dot becomes that many identical pixels, with
// nothing of its neighbours in them, however the other direction is scaled.
TEST_F(HeadlessWindow, WholeFactorsAreShownUnblurred) {
  pc::Picture columns = paint([](int x, int) { return x % 2 ? 0xFFFFFFu : 0x000000u; });
  Shown doubled = show(*host, columns, 1440, 1080);  // columns x2, rows x2.7
  for (int y = 0; y < 1080; y += 13)
    for (int x = 0; x < 1440; ++x) ASSERT_EQ(doubled.at(x, y), columns.line(0)[x / 2]) << x << "," << y;

  pc::Picture rows = paint([](int, int y) { return y % 2 ? 0xFFFFFFu : 0x000000u; });
  Shown rowsDoubled = show(*host, rows, 1067, 800);  // rows x2, columns x1.48
  for (int x = 0; x < 1067; x += 11)
    for (int y = 0; y < 800; ++y) ASSERT_EQ(rowsDoubled.at(x, y), rows.line(unsigned(y / 2))[0]) << x << "," << y;
}

// Between whole factors no dot may come out wider or brighter than another:
// a lone white line gives the same amount of light wherever it lies, and a
// whole factor (1 across here) still shows every dot as it is.
void expectEveryDotTheSameShare(WindowHost& host) {
  constexpr int SPACING = 10;
  pc::Picture lines = paint([](int x, int y) { return y % SPACING == 5 ? 0xFFFFFFu : (x % 2 ? 0x0000FFu : 0u); });
  Shown shown = show(host, lines, 720, 540);
  ASSERT_EQ(shown.width, 720);
  ASSERT_EQ(shown.height, 540);
  const double share = 540.0 / HEIGHT;
  for (int line = 5; line < HEIGHT; line += SPACING) {
    int from = int((line - 3) * share), to = int((line + 4) * share);
    double light = 0;
    for (int y = from; y < to; ++y) light += ((shown.at(360, y) >> 8) & 0xFF) / 255.0;
    EXPECT_NEAR(light, share, 0.02) << "line " << line;
  }
  for (int y = 0; y < 540; y += 3) {
    for (int x = 0; x < 720; ++x) {
      uint32_t blue = shown.at(x, y) & 0xFF;
      ASSERT_TRUE(x % 2 ? blue == 0xFF : blue == (shown.at(x, y) >> 8 & 0xFF)) << x << "," << y;
    }
  }
}

TEST_F(OpenGlWindow, ScalingByCoverageGivesEveryDotTheSameShare) { expectEveryDotTheSameShare(*host); }
TEST_F(HeadlessWindow, ScalingByCoverageGivesEveryDotTheSameShare) { expectEveryDotTheSameShare(*host); }

// A picture that changes in a few lines changes the window there, and the
// window shows the same as one given that picture whole.
TEST_F(HeadlessWindow, AChangeInSomeLinesShowsAsTheWholePictureWould) {
  pc::Picture picture = paint([](int x, int y) { return uint32_t(x * 0x010203 + y * 0x030201) & 0xFFFFFF; });
  Shown before = show(*host, picture, 1067, 800);
  for (int y : {0, 1, 200, 399})
    for (int x = 0; x < WIDTH; ++x) picture.line(unsigned(y))[x] = 0xFF8000;
  for (int y : {0, 1, 200, 399}) ++picture.lineChanges[size_t(y)];
  Shown after = show(*host, picture, 1067, 800);
  pc::Picture copy = picture;
  copy.lineChanges.assign(HEIGHT, 0);
  Shown whole = show(*host, copy, 1067, 800);
  int differing = 0;
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 1067; ++x) {
      ASSERT_EQ(after.at(x, y), whole.at(x, y)) << x << "," << y;
      differing += after.at(x, y) != before.at(x, y);
    }
  EXPECT_GT(differing, 4 * 1000);
}

// Presents drawn by the processor do not wait for a display: the frames keep
// exact time, the timing the window takes by itself where it cannot lock.
TEST_F(OpenGlWindow, DrawingInSoftwareKeepsExactTime) {
  pc::Machine machine;
  machine.boot("QUORVIEW");
  host->attach(machine);
  EXPECT_FALSE(host->lockedToDisplay());
  host.reset();  // before the machine it drives goes
}

// ---- keys -------------------------------------------------------------------

// What the keyboard sent in the frame under way, read from port 60h as the
// document view reads it (interrupts off, so the BIOS buffers nothing): each
// key comes in the frame at the time it happened, and its last bytes may
// come after the frame's end, until the keyboard is quiet.
std::vector<int> bytesSent(pc::Machine& machine) {
  constexpr uint64_t QUIET_DOTS = uint64_t(hw::DOT_CLOCK_HZ * 0.003);
  const uint64_t frameEnd = (machine.frameNumber() + 1) * hw::DOTS_PER_FRAME - 4 * hw::DOTS_PER_PORT_ACCESS;
  std::vector<int> bytes;
  uint64_t lastByte = machine.clock();
  while (machine.clock() < frameEnd || machine.clock() - lastByte < QUIET_DOTS) {
    if (machine.in(hw::KEYBOARD_STATUS) & 0x01) {
      bytes.push_back(machine.in(hw::KEYBOARD_DATA));
      lastByte = machine.clock();
    }
  }
  return bytes;
}

class HeadlessMachine : public HeadlessWindow {
 protected:
  void SetUp() override {
    HeadlessWindow::SetUp();
    machine.boot("QUORVIEW");
    host->attach(machine);
    machine.disableInterrupts();
    machine.runToFrameEnd();
    bytesSent(machine);
  }
  void TearDown() override { host.reset(); }  // before the machine it drives goes
  // Lets the window take its events at the next frame boundary. They are
  // dated back to SDL's start, as if they came before that frame began: the
  // test may reach the boundary after the frame's time (on a loaded
  // machine), and events dated as they were pushed then belong to a later
  // frame.
  std::vector<int> afterNextFrame() {
    SDL_PumpEvents();
    std::array<SDL_Event, 64> queued;
    int count = std::max(0, SDL_PeepEvents(queued.data(), int(queued.size()), SDL_GETEVENT, SDL_FIRSTEVENT,
                                           SDL_LASTEVENT));
    for (int i = 0; i < count; ++i) queued[size_t(i)].common.timestamp = 0;
    SDL_PeepEvents(queued.data(), count, SDL_ADDEVENT, 0, 0);
    machine.runToFrameEnd();
    return bytesSent(machine);
  }
  pc::Machine machine;
};

TEST_F(HeadlessMachine, ScalingOnTheProcessorKeepsExactTime) { EXPECT_FALSE(host->lockedToDisplay()); }

TEST_F(HeadlessMachine, KeysReachTheKeyboardAsScanCodes) {
  using Bytes = std::vector<int>;
  press(SDL_SCANCODE_DOWN);
  EXPECT_EQ(afterNextFrame(), (Bytes{0xE0, 0x50}));
  release(SDL_SCANCODE_DOWN);
  EXPECT_EQ(afterNextFrame(), (Bytes{0xE0, 0xD0}));
  press(SDL_SCANCODE_KP_2);
  release(SDL_SCANCODE_KP_2);
  EXPECT_EQ(afterNextFrame(), (Bytes{0x50, 0xD0}));
  press(SDL_SCANCODE_KP_ENTER);
  press(SDL_SCANCODE_ESCAPE);
  release(SDL_SCANCODE_ESCAPE);
  release(SDL_SCANCODE_KP_ENTER);
  EXPECT_EQ(afterNextFrame(), (Bytes{0xE0, 0x1C, 0x01, 0x81, 0xE0, 0x9C}));
}

TEST_F(HeadlessMachine, TheDesktopsOwnRepeatsAndStrayReleasesAreNotPassedOn) {
  using Bytes = std::vector<int>;
  press(SDL_SCANCODE_UP);
  pushKey(SDL_KEYDOWN, SDL_SCANCODE_UP, KMOD_NONE, true);
  pushKey(SDL_KEYDOWN, SDL_SCANCODE_UP, KMOD_NONE, true);
  EXPECT_EQ(afterNextFrame(), (Bytes{0xE0, 0x48}));
  release(SDL_SCANCODE_UP);
  release(SDL_SCANCODE_UP);
  release(SDL_SCANCODE_DOWN);
  EXPECT_EQ(afterNextFrame(), (Bytes{0xE0, 0xC8}));
}

TEST_F(HeadlessMachine, HotKeysAreTheWindowsOwn) {
  using Bytes = std::vector<int>;
  press(SDL_SCANCODE_F11);
  release(SDL_SCANCODE_F11);
  EXPECT_EQ(afterNextFrame(), Bytes{});
  EXPECT_TRUE(SDL_GetWindowFlags(host->sdlWindow()) & SDL_WINDOW_FULLSCREEN);

  press(SDL_SCANCODE_LALT);
  press(SDL_SCANCODE_RETURN, KMOD_LALT);
  release(SDL_SCANCODE_RETURN);
  release(SDL_SCANCODE_LALT);
  EXPECT_EQ(afterNextFrame(), (Bytes{0x38, 0xB8}));
  EXPECT_FALSE(SDL_GetWindowFlags(host->sdlWindow()) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(HeadlessMachine, KeysHeldWhenTheWindowLosesTheKeyboardAreLetGo) {
  using Bytes = std::vector<int>;
  press(SDL_SCANCODE_DOWN);
  press(SDL_SCANCODE_LSHIFT);
  EXPECT_EQ(afterNextFrame(), (Bytes{0xE0, 0x50, 0x2A}));
  pushWindowEvent(host->sdlWindow(), SDL_WINDOWEVENT_FOCUS_LOST);
  std::vector<int> released = afterNextFrame();
  std::sort(released.begin(), released.end());
  // Down let go while Shift is down comes with the fake shift after its break.
  EXPECT_EQ(released, (Bytes{0x2A, 0xAA, 0xD0, 0xE0, 0xE0}));
  release(SDL_SCANCODE_DOWN);
  EXPECT_EQ(afterNextFrame(), Bytes{});
}

TEST_F(HeadlessMachine, TheScreenshotKeySavesThePictureInThePicturesFolder) {
  std::filesystem::path folder = picturesFolder();
  std::filesystem::remove_all(folder);
  press(SDL_SCANCODE_F12);
  release(SDL_SCANCODE_F12);
  EXPECT_TRUE(afterNextFrame().empty());
  std::vector<std::filesystem::path> saved;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) saved.push_back(entry.path());
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].extension(), ".png");
  std::string title = SDL_GetWindowTitle(host->sdlWindow());
  EXPECT_NE(title.find(saved[0].string()), std::string::npos) << title;
}

TEST_F(HeadlessMachine, ClosingTheWindowStopsTheMachineAtTheNextFrame) {
  pushWindowEvent(host->sdlWindow(), SDL_WINDOWEVENT_CLOSE);
  EXPECT_THROW(machine.runToFrameEnd(), pc::HostStop);
}

// SDL's quit request: the last window closed, or SIGINT/SIGTERM to the process.
TEST_F(HeadlessMachine, AQuitRequestStopsTheMachineAtTheNextFrame) {
  pushQuit();
  EXPECT_THROW(machine.runToFrameEnd(), pc::HostStop);
}

// ---- whole runs of the program ----------------------------------------------

// Plays a part of the user at frame boundaries and notes what it saw.
class Script : public HostObserver {
 public:
  using Step = std::function<void(const pc::Machine&, uint64_t boundary)>;
  explicit Script(Step step) : step_(std::move(step)) {}
  void boundaryReached(const pc::Machine& machine, uint64_t boundary) override {
    lastBoundary = boundary;
    step_(machine, boundary);
  }
  void presented() override { ++presents; }
  uint64_t lastBoundary = 0;
  int presents = 0;

 private:
  Step step_;
};

// The first boundary at which the menu waits for a key.
struct MenuWatch {
  std::optional<uint64_t> since;
  bool waiting(const pc::Machine& machine, uint64_t boundary) {
    if (!since && machine.waitingInKeyRead()) since = boundary;
    return since.has_value();
  }
};

TEST_F(HeadlessWindow, ClosingDuringAFadeEndsTheRunAtOnce) {
  std::optional<uint64_t> closedAt;
  bool fading = false;
  std::array<pc::Rgb6, 256> before{};
  Script script([&](const pc::Machine& machine, uint64_t boundary) {
    if (closedAt) return;
    fading = boundary > 2 && machine.lastFrame().dac != before;
    before = machine.lastFrame().dac;
    if (boundary >= 12 && fading) {
      closedAt = boundary;
      pushQuit();
    }
  });
  host->setObserver(&script);
  EXPECT_EQ(host->run({}), 0);
  ASSERT_TRUE(closedAt);
  EXPECT_EQ(script.lastBoundary, *closedAt);
}

TEST_F(HeadlessWindow, ClosingDuringAGlideEndsTheRunAtOnce) {
  MenuWatch menu;
  std::optional<uint64_t> closedAt;
  int glidingFrames = 0;
  Script script([&](const pc::Machine& machine, uint64_t boundary) {
    if (closedAt || !menu.waiting(machine, boundary)) return;
    uint64_t since = boundary - *menu.since;
    if (since == 1) press(SDL_SCANCODE_DOWN);
    if (since == 3) release(SDL_SCANCODE_DOWN);
    if (!machine.lastFrame().writes.empty()) ++glidingFrames;  // the band recolours lines
    if (glidingFrames == 6 || since == 300) {
      closedAt = boundary;
      pushWindowEvent(host->sdlWindow(), SDL_WINDOWEVENT_CLOSE);
    }
  });
  host->setObserver(&script);
  EXPECT_EQ(host->run({}), 0);
  ASSERT_TRUE(closedAt);
  EXPECT_EQ(glidingFrames, 6) << "the selection never glided";
  EXPECT_EQ(script.lastBoundary, *closedAt);
}

TEST_F(HeadlessWindow, ClosingDuringAScrollEndsTheRunAtOnce) {
  MenuWatch menu;
  std::optional<uint64_t> closedAt;
  bool scrolling = false;
  std::pair<uint16_t, uint8_t> position{}, previous{};
  Script script([&](const pc::Machine& machine, uint64_t boundary) {
    if (closedAt || !menu.waiting(machine, boundary)) return;
    uint64_t since = boundary - *menu.since;
    previous = position;
    position = {machine.lastFrame().startAddress, machine.lastFrame().presetRowScan};
    if (since == 1) press(SDL_SCANCODE_RETURN);
    if (since == 3) release(SDL_SCANCODE_RETURN);
    if (since == 80) press(SDL_SCANCODE_DOWN);
    if (since >= 84 && position != previous) {
      scrolling = true;
      closedAt = boundary;
      pushQuit();
    }
    if (since == 300) {
      closedAt = boundary;
      pushQuit();
    }
  });
  host->setObserver(&script);
  EXPECT_EQ(host->run({}), 0);
  ASSERT_TRUE(closedAt);
  EXPECT_TRUE(scrolling) << "the document never scrolled";
  EXPECT_EQ(script.lastBoundary, *closedAt);
}

// A menu waiting for a key has nothing new to show: the machine draws no
// picture until a key starts a glide, and every frame still passes, in order.
TEST_F(HeadlessWindow, AWaitingMenuDrawsNothingUntilAKey) {
  MenuWatch menu;
  int drawnWhileWaiting = 0, drawnGliding = 0;
  uint64_t previous = 0;
  bool inOrder = true;
  Script script([&](const pc::Machine& machine, uint64_t boundary) {
    inOrder = inOrder && boundary == previous + 1;
    previous = boundary;
    if (!menu.waiting(machine, boundary)) return;
    uint64_t since = boundary - *menu.since;
    bool drawn = machine.lastFrame().picture != nullptr;
    if (since >= 5 && since < 150) drawnWhileWaiting += drawn;
    if (since == 150) press(SDL_SCANCODE_DOWN);
    if (since > 150 && since <= 250) drawnGliding += drawn;
    if (since == 250) pushQuit();
  });
  host->setObserver(&script);
  previous = 0;
  EXPECT_EQ(host->run({}), 0);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(drawnWhileWaiting, 0);
  EXPECT_GE(drawnGliding, 16) << "a glide is 16 frames, each drawn";
}

// Nor has a document at rest, its view polling port 60h for another byte:
// once it has faded in, no picture is drawn until a key scrolls it.
TEST_F(HeadlessWindow, ADocumentAtRestDrawsNothingUntilAKey) {
  MenuWatch menu;
  std::optional<uint64_t> restingSince;
  int drawnResting = 0, drawnScrolling = 0;
  Script script([&](const pc::Machine& machine, uint64_t boundary) {
    if (!menu.waiting(machine, boundary)) return;
    uint64_t since = boundary - *menu.since;
    if (since == 1) press(SDL_SCANCODE_RETURN);
    if (since == 3) release(SDL_SCANCODE_RETURN);
    bool drawn = machine.lastFrame().picture != nullptr;
    if (!restingSince && since > 3 && !machine.waitingInKeyRead() && machine.waitingOnInput()) restingSince = since;
    if (since >= 120 && since < 250) drawnResting += drawn;
    if (since == 250) press(SDL_SCANCODE_DOWN);
    if (since > 250 && since <= 400) drawnScrolling += drawn;  // the key reaches the host once it wakes
    if (since == 400) pushQuit();
  });
  host->setObserver(&script);
  EXPECT_EQ(host->run({}), 0);
  ASSERT_TRUE(restingSince) << "the document view never waited on input";
  EXPECT_LT(*restingSince, 120u) << "the document has faded in by then";
  EXPECT_EQ(drawnResting, 0);
  EXPECT_GE(drawnScrolling, 40) << "a scrolling document is drawn every frame";
}

// The picture headless at the end of frame `frame`.
pc::Picture headlessPicture(uint64_t frame) {
  struct Stop : pc::FrameListener {
    uint64_t at;
    pc::Picture picture;
    void frameFinished(const pc::FrameRecord& record) override {
      if (record.number < at) return;
      picture = *record.picture;
      throw pc::HostStop{};
    }
  } stop;
  stop.at = frame;
  pc::Machine machine;
  machine.boot("QUORVIEW");
  machine.setPicturesWanted(true);
  machine.setFrameListener(&stop);
  try {
    runProgram(machine, {});
  } catch (const pc::HostStop&) {
  }
  return stop.picture;
}

// The last colours of the fade in are loaded in the retrace and show only in
// the frame after: a menu that waits shows them all the same.
TEST_F(HeadlessWindow, AWaitingMenuShowsItsFinishedPicture) {
  std::filesystem::path folder = picturesFolder();
  std::filesystem::remove_all(folder);
  MenuWatch menu;
  Script script([&](const pc::Machine& machine, uint64_t boundary) {
    if (!menu.waiting(machine, boundary)) return;
    if (boundary == *menu.since + 40) press(SDL_SCANCODE_F12);
    if (boundary == *menu.since + 41) pushQuit();
  });
  host->setObserver(&script);
  EXPECT_EQ(host->run({}), 0);
  ASSERT_TRUE(menu.since);
  std::vector<std::filesystem::path> saved;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) saved.push_back(entry.path());
  ASSERT_EQ(saved.size(), 1u);
  auto shown = testing_support::readPng(saved[0]);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->showsTheSame(headlessPicture(*menu.since + 30)));
}

// After the program's end the farewell screen stays, under a DOS prompt with
// a blinking cursor, until a key: a late release does not count. (A key given
// while the host waits is handled at the frame the wall clock has reached.)
TEST_F(HeadlessWindow, TheFarewellScreenStaysUntilAKey) {
  MenuWatch menu;
  std::optional<uint64_t> endedAt, keyAt;
  int presentsAtEnd = 0;
  Script* self = nullptr;
  Script script([&](const pc::Machine& machine, uint64_t boundary) {
    if (!menu.waiting(machine, boundary)) return;
    uint64_t since = boundary - *menu.since;
    if (since == 1) press(SDL_SCANCODE_ESCAPE);
    if (!endedAt && machine.exitStatus()) {
      endedAt = boundary;
      presentsAtEnd = self->presents;
    }
    if (endedAt && boundary == *endedAt + 5) release(SDL_SCANCODE_ESCAPE);
    if (endedAt && boundary == *endedAt + 60) {
      keyAt = boundary;
      press(SDL_SCANCODE_SPACE);
    }
  });
  self = &script;
  host->setObserver(&script);
  EXPECT_EQ(host->run({}), 0);
  ASSERT_TRUE(endedAt) << "the program never ended";
  ASSERT_TRUE(keyAt);
  EXPECT_GE(script.lastBoundary, *keyAt);
  EXPECT_LE(script.lastBoundary, *keyAt + uint64_t(hw::FRAMES_PER_SECOND) + 1);
  EXPECT_GE(script.presents - presentsAtEnd, 2) << "the cursor does not blink";
}

}  // namespace
}  // namespace window
