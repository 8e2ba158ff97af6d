// quorview in the terminals people use, on an X server of the test's own: kitty
// (the graphics and keyboard protocols, drawn with Mesa's software OpenGL),
// xterm as a VT340 (sixels) and xterm as it comes (cells in 24-bit colour).
// The test types at the terminal's window with xdotool, reads the window back
// at known moments and compares it with the recorder's pictures of the same
// moments. A terminal that cannot start fails the test, saying so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "child.h"
#include "host/terminal/pixel_painter.h"
#include "screen_match.h"
#include "trace_text.h"
#include "x_server.h"

namespace terminal::testing_support {
namespace {

using namespace std::chrono_literals;
using window::testing_support::Child;
using window::testing_support::ChildOptions;
using window::testing_support::Clock;
using window::testing_support::copiedTexts;
using window::testing_support::makeFolder;
using window::testing_support::readPicture;
using window::testing_support::XServer;

const Clock::duration PATIENCE = 30s;  // for a state to show on a loaded machine
const Clock::duration KEYS_APART = 600ms;  // longer than the wait for a key's first repeat
constexpr double FRAMES_PER_SECOND = 70.087;
constexpr int FAREWELL_ROWS = 19;  // above the line the cursor is left on
constexpr int SCREEN_ROWS = 25;

// The journey, as the recorder plays it: the menu up (frame 149), two entries
// down (191, 233) to the longest document, opened and at rest at its top
// (385); then, for the farewell, Esc back to the menu (487) and Esc again.
constexpr const char* TO_THE_DOCUMENT =
    "wait 150\n"
    "tap Down\n"
    "wait 40\n"
    "tap Down\n"
    "wait 40\n"
    "tap Enter\n"
    "wait 150\n";
constexpr int MENU_FRAME = 149, DOCUMENT_FRAME = 385, JOURNEY_FRAMES = 386;
constexpr int MOVED_FRAMES[] = {191, 233};
constexpr const char* BACK_TO_THE_MENU = "tap Esc\nwait 100\n";
constexpr int BACK_FRAME = 487;
constexpr int COAST_FRAMES = 700;  // enough for the document to come to rest
constexpr int FAREWELL_FRAMES = JOURNEY_FRAMES + 500;  // the program has ended by then

// The recorder's pictures of `script` run for `length` frames at most: of
// the listed frames, or of the last.
std::map<int, VgaPicture> record(const std::filesystem::path& folder, const std::string& script, int length,
                                 const std::vector<int>& frames = {}) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "run.keys") << script;
  std::vector<std::string> command = {QUORVIEW_CAPTURE, "--keys", (folder / "run.keys").string(), "--png",
                                      (folder / "shots").string(), "--frames", std::to_string(length)};
  if (!frames.empty()) {
    std::string at;
    for (int frame : frames) {
      if (!at.empty()) at += ',';
      at += std::to_string(frame);
    }
    command.insert(command.end(), {"--at", at});
  }
  Child capture(command);
  auto status = capture.waitUntil(Clock::now() + 120s);
  if (status != 0) throw std::runtime_error("the recorder failed: " + capture.standardError());
  std::map<int, VgaPicture> pictures;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "shots"))
    pictures[std::stoi(entry.path().stem().string().substr(6))] = readPicture(entry.path());
  return pictures;
}

VgaPicture lastPicture(const std::map<int, VgaPicture>& pictures) { return pictures.rbegin()->second; }

// A terminal emulator on the test's X server, running quorview.
struct Terminal {
  std::string name;  // as the failure messages say it
  std::vector<std::string> command;
  unsigned columns, rows;
  int border;  // pixels around the cells
  std::optional<PixelProtocol> pixels;
  bool logsKeys = false;  // says on its standard error when it passes a key on
};

const std::string TITLE = "quorview-under-test";
// A font with every character of code page 437 the screens use (the X
// server's own fixed font has no block elements).
const std::string FONT_FAMILY = "DejaVu Sans Mono";

Terminal kitty() {
  return {"kitty",
          {"kitty", "--config", "NONE", "--debug-input", "--hold", "-T", TITLE, "-o", "remember_window_size=no", "-o",
           "initial_window_width=110c", "-o", "initial_window_height=40c", "-o", "window_padding_width=0", "-o",
           "placement_strategy=top-left", "-o", "font_family=" + FONT_FAMILY, "-o", "font_size=11", "-o",
           "enable_audio_bell=no", "-o", "cursor_blink_interval=0", QUORVIEW_PROGRAM},
          110,
          40,
          0,
          PixelProtocol::Kitty,
          true};
}

// Black behind, as a VGA: the farewell's rows end in the terminal's own colours.
Terminal xterm(bool vt340, unsigned columns, unsigned rows) {
  std::vector<std::string> command = {"xterm", "-hold", "-T", TITLE, "-fa", FONT_FAMILY, "-fs", "10",
                                      "-bg", "black", "-fg", "white", "-geometry",
                                      std::to_string(columns) + "x" + std::to_string(rows)};
  if (vt340) command.insert(command.end(), {"-ti", "vt340"});
  command.insert(command.end(), {"-e", QUORVIEW_PROGRAM});
  return {vt340 ? "xterm -ti vt340" : "xterm", command, columns, rows, 2,
          vt340 ? std::optional(PixelProtocol::Sixel) : std::nullopt};
}

class InATerminal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    recorded_ = makeFolder("recorded");
    std::string back = std::string(TO_THE_DOCUMENT) + BACK_TO_THE_MENU;
    auto journey = record(recorded_ / "journey", back, BACK_FRAME + 1,
                          {MENU_FRAME, MOVED_FRAMES[0], MOVED_FRAMES[1], DOCUMENT_FRAME, BACK_FRAME});
    menu_ = journey.at(MENU_FRAME);
    for (int i = 0; i < 2; ++i) moved_[i] = journey.at(MOVED_FRAMES[i]);
    document_ = journey.at(DOCUMENT_FRAME);
    back_ = journey.at(BACK_FRAME);
    farewell_ = lastPicture(record(recorded_ / "farewell", back + "tap Esc\n", FAREWELL_FRAMES));
    std::ofstream(recorded_ / "menu.keys") << TO_THE_DOCUMENT;
    Child trace({QUORVIEW_CAPTURE, "--keys", (recorded_ / "menu.keys").string(), "--trace",
                 (recorded_ / "menu.jsonl").string(), "--trace-text", "--frames", std::to_string(MENU_FRAME + 1)});
    ASSERT_EQ(trace.waitUntil(Clock::now() + 120s), 0) << trace.standardError();
    menuText_ = copiedTexts(recorded_ / "menu.jsonl").at(MENU_FRAME);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(recorded_); }

  void SetUp() override {
    home_ = makeFolder("home");
    server_ = std::make_unique<XServer>(1280, 1024);
  }
  void TearDown() override {
    terminal_.reset();
    server_.reset();
    std::filesystem::remove_all(home_);
  }

  void start(const Terminal& terminal) {
    terminalName_ = terminal.name;
    logsKeys_ = terminal.logsKeys;
    ChildOptions options;
    options.environment = {{"DISPLAY", server_->name()},
                           {"HOME", home_.string()},
                           {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                           {"XDG_CACHE_HOME", (home_ / ".cache").string()},
                           {"XDG_RUNTIME_DIR", std::nullopt},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"LIBGL_ALWAYS_SOFTWARE", "1"},
                           // A terminal started from inside tmux is not in it.
                           {"TMUX", std::nullopt},
                           {"QUORVIEW_HOST", "terminal"}};
    terminal_ = std::make_unique<Child>(terminal.command, options);
    Clock::time_point deadline = Clock::now() + PATIENCE;
    while (!(window_ = server_->findWindow(TITLE)) && !terminal_->status() && Clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    if (!window_) {
      auto status = terminal_->status();
      FAIL() << terminal.name << " could not start here"
             << (status == 127 ? " (it is not installed: scripts/deps installs it)"
                 : status       ? " (it ended with status " + std::to_string(*status) + ")"
                                : " (no window within the time allowed)")
             << ": " << terminal_->standardError();
    }
    type({"windowfocus", "--sync", std::to_string(*window_)});
    auto first = capture();
    ASSERT_TRUE(first);
    windowWidth_ = first->width;
    windowHeight_ = first->height;
    grid_.left = grid_.top = terminal.border;
    grid_.cellWidth = (windowWidth_ - 2 * terminal.border) / int(terminal.columns);
    grid_.cellHeight = (windowHeight_ - 2 * terminal.border) / int(terminal.rows);
    if (terminal.pixels) placePicture(terminal);
  }

  // Where the picture must be: the largest area of whole cells that fits
  // 4:3, centred (a sixel terminal keeps its last row free), and in it the
  // largest 4:3 box of pixels, centred (sixels end on a whole band of six).
  void placePicture(const Terminal& terminal) {
    bool sixel = *terminal.pixels == PixelProtocol::Sixel;
    unsigned rows = sixel ? terminal.rows - 1 : terminal.rows;
    auto area = fitPicture(terminal.columns, rows, unsigned(grid_.cellWidth), unsigned(grid_.cellHeight));
    ASSERT_TRUE(area);
    double width = area->columns * grid_.cellWidth, height = area->rows * grid_.cellHeight;
    if (sixel) height -= std::fmod(height, 6.0);
    double left = grid_.left + area->left * grid_.cellWidth, top = grid_.top + area->top * grid_.cellHeight;
    double pictureWidth = std::min(width, height * 4 / 3), pictureHeight = pictureWidth * 3 / 4;
    box_ = {left + (width - pictureWidth) / 2, top + (height - pictureHeight) / 2, pictureWidth, pictureHeight};
  }

  std::optional<Capture> capture() { return server_->capture(*window_); }

  // Ctrl+T in the menu, then what the desktop's clipboard holds once it
  // holds the menu, or at the deadline.
  std::optional<std::string> copyTheMenu(Clock::duration patience = PATIENCE) {
    type({"key", "ctrl+t"});
    std::optional<std::string> text;
    for (Clock::time_point deadline = Clock::now() + patience; Clock::now() < deadline && text != menuText_;) {
      std::this_thread::sleep_for(50ms);
      text = server_->clipboard(5s);
    }
    return text;
  }

  void type(const std::vector<std::string>& arguments) { ASSERT_EQ(server_->xdotool(arguments, PATIENCE), ""); }

  PixelDifference pixelsAgainst(const Capture& shown, const VgaPicture& picture) const {
    return comparePixels(scaledBack(shown, box_), picture);
  }

  // Waits until the window shows `picture` (as pixels, or as the first
  // `rows` rows of cells).
  void expectShown(const std::string& what, const VgaPicture& picture, std::optional<int> rows = std::nullopt) {
    std::string last = "nothing read back";
    for (Clock::time_point deadline = Clock::now() + PATIENCE; Clock::now() < deadline;) {
      if (auto shown = capture()) {
        if (rows) {
          CellDifference difference = compareCells(*shown, grid_, picture, *rows);
          if (difference.matches()) return;
          last = difference.describe();
        } else {
          PixelDifference difference = pixelsAgainst(*shown, picture);
          if (difference.matches()) return;
          last = difference.describe();
        }
      }
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << terminalName_ << " never showed " << what << " as the recorder did: " << last
                  << "\n" << terminal_->standardError();
  }

  // The picture is 4:3 in the window and where it should be: its lit part
  // (the menu's) lies where the recorder's lit dots fall in the box, to a
  // pixel or two at each edge.
  void expectPictureAt4To3() {
    auto shown = capture();
    ASSERT_TRUE(shown);
    PictureBox dots = litBox(menu_), expected{box_.x + dots.x * box_.width / VgaPicture::WIDTH,
                                              box_.y + dots.y * box_.height / VgaPicture::HEIGHT,
                                              dots.width * box_.width / VgaPicture::WIDTH,
                                              dots.height * box_.height / VgaPicture::HEIGHT};
    PictureBox seen = litBox(*shown, {0, 0, double(shown->width), double(shown->height)});
    EXPECT_NEAR(seen.x, expected.x, 2);
    EXPECT_NEAR(seen.y, expected.y, 2);
    EXPECT_NEAR(seen.x + seen.width, expected.x + expected.width, 2);
    EXPECT_NEAR(seen.y + seen.height, expected.y + expected.height, 2);
    EXPECT_NEAR(box_.width / box_.height, 4.0 / 3.0, 4.0 / 3.0 * 0.005);
  }

  // From the menu two entries down and into the longest document, as
  // TO_THE_DOCUMENT does for the recorder, each key once the last one's
  // glide has shown its end, however long a busy machine takes to show it.
  // A terminal without release events has a cursor key let go only once no
  // repeat has come for a little less than the typematic delay, counted in
  // the viewer's frames from when it read the key: the next key is sent
  // KEYS_APART after the glide was seen to end, so that a viewer which read
  // the last key late (a busy machine) has let it go too, and does not take
  // the next for its repeat.
  void openTheDocument() {
    type({"key", "Down"});
    expectShown("the highlight on the second entry", moved_[0]);
    std::this_thread::sleep_for(KEYS_APART);
    type({"key", "Down"});
    expectShown("the highlight on the third entry", moved_[1]);
    std::this_thread::sleep_for(KEYS_APART);
    type({"key", "Return"});
    expectShown("the document at its top", document_);
  }

  // From the document back to the menu and out, as BACK_TO_THE_MENU and a
  // last Esc do.
  void leave() {
    type({"key", "Escape"});
    expectShown("the menu again", back_);
    type({"key", "Escape"});
    expectShown("the farewell", farewell_, FAREWELL_ROWS);
  }

  // Until two readings 400 ms apart are the same, or the deadline.
  std::optional<Capture> waitForRest(Clock::time_point deadline) {
    std::optional<Capture> previous = capture();
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(400ms);
      std::optional<Capture> now = capture();
      if (now && previous && now->pixels == previous->pixels) return now;
      previous = now;
    }
    return std::nullopt;
  }

  // Holds Down for `hold` and lets it go; the hold in frames. One xdotool
  // sends both events and waits between them itself, and nothing more (no
  // delay of its own after a key): timed from here, the hold would leave out
  // the time an xdotool takes to end after sending the press and to start
  // before sending the release, several frames where starting a process is
  // slow (from a test built with the sanitizers). A terminal that logs the
  // keys it passes on is timed by its log instead: a busy terminal (kitty
  // draws each frame of the scroll) passes the release on later than the
  // press, and the program holds the key for as long as the terminal does.
  double holdDown(std::chrono::milliseconds hold) {
    std::chrono::duration<double> seconds = hold;
    std::vector<std::string> arguments = {"keydown", "--delay", "0", "Down", "sleep", std::to_string(seconds.count()),
                                          "keyup",   "--delay", "0", "Down"};
    if (!logsKeys_) {
      type(arguments);
      return seconds.count() * FRAMES_PER_SECOND;
    }
    size_t logged = terminal_->standardError().size();
    arguments.insert(arguments.begin(), "xdotool");
    Child xdotool(arguments, server_->clientOptions());
    std::optional<Clock::time_point> pressed, released;
    for (Clock::time_point deadline = Clock::now() + PATIENCE; !released && Clock::now() < deadline;) {
      const std::string& log = terminal_->standardError();
      if (!pressed && passedOn(log, logged, "PRESS")) pressed = Clock::now();
      if (pressed && passedOn(log, logged, "RELEASE")) released = Clock::now();
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(xdotool.waitUntil(Clock::now() + PATIENCE), 0) << xdotool.standardError();
    if (!released) {
      ADD_FAILURE() << terminalName_ << " never said it passed on the " << (pressed ? "release" : "press")
                    << " of Down: " << terminal_->standardError().substr(logged);
      return seconds.count() * FRAMES_PER_SECOND;
    }
    return std::chrono::duration<double>(*released - *pressed).count() * FRAMES_PER_SECOND;
  }

  // Whether kitty's log of its input (--debug-input), from `from` on, has an
  // event with `action` that it sent on to the program.
  static bool passedOn(const std::string& log, size_t from, const std::string& action) {
    size_t event = log.find("action: " + action, from);
    return event != std::string::npos && log.find("sent encoded key to child", event) != std::string::npos;
  }

  // The recorder's rest after a hold of Down for `frames` frames.
  static const VgaPicture& restAfter(int frames) {
    auto found = rests_.find(frames);
    if (found != rests_.end()) return found->second;
    std::string script =
        std::string(TO_THE_DOCUMENT) + "press Down\nwait " + std::to_string(frames) + "\nrelease Down\n";
    VgaPicture rest = lastPicture(
        record(recorded_ / ("hold-" + std::to_string(frames)), script, JOURNEY_FRAMES + frames + COAST_FRAMES));
    return rests_.emplace(frames, std::move(rest)).first->second;
  }

  // The document at rest, against where the recorder rests after holding Down
  // for each number of frames from `most` down to `fewest`: the first hold
  // that matches, else the one nearest. A terminal that falls behind may
  // show the same picture for 400 ms in the middle of the coast: until a
  // reading at rest matches, and a reading 400 ms later still shows it, the
  // window is read again.
  struct Rest {
    std::optional<Capture> shown;
    int frames = 0;
    PixelDifference difference{1e9, 1};
  };
  Rest restAfterHold(int fewest, int most) {
    Rest best;
    for (Clock::time_point deadline = Clock::now() + PATIENCE; Clock::now() < deadline;) {
      std::optional<Capture> shown = waitForRest(deadline);
      if (!shown) break;
      best = nearestRest(*shown, fewest, most);
      if (!best.difference.matches()) continue;
      std::this_thread::sleep_for(400ms);
      std::optional<Capture> later = capture();
      if (later && later->pixels == shown->pixels) break;
    }
    return best;
  }
  Rest nearestRest(const Capture& shown, int fewest, int most) {
    Rest best{shown};
    for (int frames = most; frames >= std::max(1, fewest) && !best.difference.matches(); --frames) {
      PixelDifference difference = pixelsAgainst(shown, restAfter(frames));
      if (difference.meanOff < best.difference.meanOff) best = {shown, frames, difference};
    }
    return best;
  }

  static inline std::filesystem::path recorded_;
  static inline VgaPicture menu_, moved_[2], document_, back_, farewell_;
  static inline std::string menuText_;  // the menu as copied text
  static inline std::map<int, VgaPicture> rests_;
  std::filesystem::path home_;
  std::unique_ptr<XServer> server_;
  std::unique_ptr<Child> terminal_;
  std::optional<::Window> window_;
  std::string terminalName_;
  bool logsKeys_ = false;
  int windowWidth_ = 0, windowHeight_ = 0;
  CellGrid grid_;
  PictureBox box_;
};

// kitty reports releases: a held Down comes to rest exactly where the
// recorder's does for a hold of as many frames as kitty held it. A release
// guessed from the repeats would come 150 ms later at least, and the
// document coast further; a machine too slow to keep up loses frames, so the
// hold may count fewer.
TEST_F(InATerminal, KittyShowsThePictureAndAHeldKeyComesToRestWhereTheRecordersDoes) {
  ASSERT_NO_FATAL_FAILURE(start(kitty()));
  expectShown("the menu", menu_);
  expectPictureAt4To3();
  openTheDocument();

  double held = holdDown(400ms);
  Rest best = restAfterHold(int(held / 2), int(held) + 3);
  ASSERT_TRUE(best.shown) << "the document never came to rest";
  EXPECT_FALSE(pixelsAgainst(*best.shown, document_).matches()) << "held, Down scrolled the document";
  EXPECT_TRUE(best.difference.matches()) << "held for " << held << " frames, at rest nearest the recorder's after "
                                         << best.frames << ": " << best.difference.describe();
  leave();
}

TEST_F(InATerminal, XtermAsAVt340ShowsThePictureInSixels) {
  ASSERT_NO_FATAL_FAILURE(start(xterm(true, 120, 40)));
  expectShown("the menu", menu_);
  expectPictureAt4To3();
  openTheDocument();

  // xterm says only that a key was typed: the release is guessed some time
  // after the last repeat, and the document rests further on.
  double held = holdDown(400ms);
  Rest best = restAfterHold(int(held / 2), int(held) + 20);
  ASSERT_TRUE(best.shown) << "the document never came to rest";
  EXPECT_TRUE(best.difference.matches()) << "held for " << held << " frames, at rest nearest the recorder's after "
                                         << best.frames << ": " << best.difference.describe();
  leave();
}

TEST_F(InATerminal, XtermWithoutSixelsShowsCellsIn24BitColour) {
  ASSERT_NO_FATAL_FAILURE(start(xterm(false, 80, 25)));
  expectShown("the menu", menu_, SCREEN_ROWS);
  type({"key", "Escape"});
  expectShown("the farewell", farewell_, FAREWELL_ROWS);
}

// Ctrl+T sends the screen as text with OSC 52: kitty puts it on the
// desktop's clipboard as it comes.
TEST_F(InATerminal, KittyPutsTheCopiedScreenOnTheDesktopsClipboard) {
  ASSERT_NO_FATAL_FAILURE(start(kitty()));
  expectShown("the menu", menu_);
  EXPECT_EQ(copyTheMenu(), menuText_) << terminal_->standardError();
  expectShown("the menu still", menu_);
}

// xterm takes it where a person has let programs set its selections
// (SetSelection left out of disallowedWindowOps, or allowWindowOps), and as
// it comes drops it.
TEST_F(InATerminal, XtermPutsTheCopiedScreenOnTheClipboardOnlyWhereItsWindowOpsAllow) {
  for (const char* resource : {"XTerm*disallowedWindowOps: 20,21,SetXprop", "XTerm*allowWindowOps: true"}) {
    SCOPED_TRACE(resource);
    Terminal allowing = xterm(false, 80, 25);
    allowing.command.insert(allowing.command.end() - 2, {"-xrm", resource});
    ASSERT_NO_FATAL_FAILURE(start(allowing));
    expectShown("the menu", menu_, SCREEN_ROWS);
    EXPECT_EQ(copyTheMenu(), menuText_);
    terminal_.reset();
  }
  ASSERT_NO_FATAL_FAILURE(start(xterm(false, 80, 25)));
  expectShown("the menu", menu_, SCREEN_ROWS);
  EXPECT_EQ(copyTheMenu(3s), std::nullopt) << "xterm as it comes sets no selection for a program";
}

}  // namespace
}  // namespace terminal::testing_support
