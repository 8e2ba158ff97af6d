// The viewer as a person meets it: quorview on an X display of the test's own,
// typed at with real key events (xdotool), its window read back and compared
// with the recorder's pictures of the same moments.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "child.h"
#include "picture_match.h"
#include "trace_text.h"
#include "x_server.h"

namespace window::testing_support {
namespace {

using namespace std::chrono_literals;

const Clock::duration PATIENCE = 30s;  // for a state to show on a loaded machine
const Clock::duration PROMPTLY = 5s;   // for the process to end once asked

// The journey, as the recorder plays it, and the frames that show each
// moment once it has settled (key scripts: tap = press, two frames, release).
constexpr const char* JOURNEY =
    "wait 150\n"   // the menu is up: frame 149
    "tap Down\n"   // 152
    "wait 40\n"    // the highlight on the second entry: 191
    "tap Enter\n"  // 194
    "wait 100\n"   // that document at its top: 293
    "tap Esc\n"    // 296
    "wait 100\n"   // back in the menu: 395
    "tap Esc\n";   // 398: the farewell screen fades in, and the program ends
const std::map<std::string, int> MOMENTS = {{"menu", 149}, {"moved", 191}, {"document", 293}, {"back", 395}};
constexpr int ROWS_ABOVE_PROMPT = 19 * 16;  // the prompt goes on text row 19

std::string framePng(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", frame);
  return name;
}

class Desktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    recorded_ = makeFolder("recorded");
    std::ofstream(recorded_ / "journey.keys") << JOURNEY;
    std::string at;
    for (const auto& [name, frame] : MOMENTS) at += (at.empty() ? "" : ",") + std::to_string(frame);
    std::vector<std::string> journey = {QUORVIEW_CAPTURE, "--keys", (recorded_ / "journey.keys").string()};
    auto record = [&](const std::filesystem::path& folder, std::vector<std::string> options) {
      std::vector<std::string> command = journey;
      command.insert(command.end(), {"--png", folder.string()});
      command.insert(command.end(), options.begin(), options.end());
      Child capture(command);
      ASSERT_EQ(capture.waitUntil(Clock::now() + 120s), 0) << capture.standardError();
    };
    ASSERT_NO_FATAL_FAILURE(record(recorded_ / "moments", {"--at", at, "--trace", (recorded_ / "trace.jsonl").string(),
                                                          "--trace-text"}));
    auto texts = copiedTexts(recorded_ / "trace.jsonl");
    for (const auto& [name, frame] : MOMENTS) texts_[name] = texts[frame];
    for (const auto& [name, frame] : MOMENTS) pictures_[name] = readPicture(recorded_ / "moments" / framePng(frame));
    // The last frame: the screen the program left.
    ASSERT_NO_FATAL_FAILURE(record(recorded_ / "end", {}));
    auto end = std::filesystem::directory_iterator(recorded_ / "end");
    ASSERT_NE(end, std::filesystem::directory_iterator());
    pictures_["farewell"] = readPicture(end->path());
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(recorded_); }

  void SetUp() override {
    home_ = makeFolder("home");
    server_ = std::make_unique<XServer>(1920, 1200);
  }
  void TearDown() override {
    viewer_.reset();
    server_.reset();
    std::filesystem::remove_all(home_);
  }

  void startViewer(std::optional<std::string> timing = std::nullopt,
                   std::optional<std::string> renderer = std::nullopt,
                   std::optional<std::string> picturesFolder = std::nullopt) {
    ChildOptions options;
    options.environment = {{"DISPLAY", server_->name()},
                           {"HOME", home_.string()},
                           {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                           {"XDG_PICTURES_DIR", picturesFolder},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"SDL_VIDEODRIVER", std::nullopt},
                           {"QUORVIEW_TIMING", timing},
                           {"SDL_RENDER_DRIVER", renderer}};
    viewer_ = std::make_unique<Child>(std::vector<std::string>{QUORVIEW_PROGRAM}, options);
    Clock::time_point deadline = Clock::now() + PATIENCE;
    while (!(window_ = server_->findWindow("QuorView")) && !viewer_->status() && Clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(window_) << "no window; " << viewer_->standardError();
    type({"windowfocus", "--sync", std::to_string(*window_)});
  }

  void type(const std::vector<std::string>& arguments) { ASSERT_EQ(server_->xdotool(arguments, PATIENCE), ""); }

  // Waits until the window shows `name` (the first `rows` lines of it).
  void expectShown(const std::string& name, int rows = VgaPicture::HEIGHT) {
    Difference last;
    Clock::time_point deadline = Clock::now() + PATIENCE;
    while (Clock::now() < deadline && !viewer_->status()) {
      if (auto shown = server_->capture(*window_)) {
        last = compare(*shown, pictures_[name], rows);
        if (matches(last)) return;
      }
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the window never showed the " << name << ": " << last.describe() << "; "
                  << viewer_->standardError();
  }

  // Waits until the window no longer shows `name`.
  void expectLeft(const std::string& name) {
    Clock::time_point deadline = Clock::now() + PATIENCE;
    while (Clock::now() < deadline && !viewer_->status()) {
      auto shown = server_->capture(*window_);
      if (shown && !matches(compare(*shown, pictures_[name]))) return;
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "the window kept showing the " << name;
  }

  void expectEndsPromptly(int status) {
    EXPECT_EQ(viewer_->waitUntil(Clock::now() + PROMPTLY), status) << viewer_->standardError();
    EXPECT_TRUE(viewer_->sessionGone());
  }

  static inline std::filesystem::path recorded_;
  static inline std::map<std::string, VgaPicture> pictures_;
  static inline std::map<std::string, std::string> texts_;  // the moments' rows, as text
  std::filesystem::path home_;
  std::unique_ptr<XServer> server_;
  std::unique_ptr<Child> viewer_;
  std::optional<::Window> window_;
};

TEST_F(Desktop, AUserReadsADocumentAndLeaves) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  expectShown("menu");  // at the first size, 1440x1080: dots doubled across
  type({"key", "ctrl+c"});  // a key like any other in the window, which the program ignores
  type({"key", "Down"});
  expectShown("moved");
  EXPECT_FALSE(viewer_->status()) << "Ctrl+C in the window ended the viewer";
  type({"windowsize", std::to_string(*window_), "1000", "900"});  // black above and below
  expectShown("moved");
  type({"key", "Return"});
  expectShown("document");
  type({"keydown", "Down"});
  expectLeft("document");
  type({"keyup", "Down"});
  type({"key", "Escape"});
  expectShown("back");
  type({"key", "Escape"});
  expectShown("farewell", ROWS_ABOVE_PROMPT);
  EXPECT_FALSE(viewer_->status()) << "the window went with the program";
  type({"key", "space"});
  expectEndsPromptly(0);
  EXPECT_EQ(viewer_->standardOutput(), "QuorView Initializing...\r\n");
}

// Xvfb has no refreshes to wait for: asked to follow the display, the
// window says it keeps exact time, and shows the same moments all the same.
TEST_F(Desktop, AskedToFollowADisplayWithNoRefreshesItKeepsExactTime) {
  ASSERT_NO_FATAL_FAILURE(startViewer("display"));
  expectShown("menu");
  type({"key", "Down"});
  expectShown("moved");
  EXPECT_NE(viewer_->standardError().find("the timing is exact"), std::string::npos) << viewer_->standardError();
  server_->requestClose(*window_);
  expectEndsPromptly(0);
}

TEST_F(Desktop, TheScreenshotKeySavesThePictureShownAndSaysWhere) {
  // Where the desktop's settings say, unless the environment names a folder.
  std::filesystem::create_directories(home_ / ".config");
  std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  for (std::optional<std::string> named : {std::optional<std::string>(), {(home_ / "Kuvat").string()}}) {
    SCOPED_TRACE(named.value_or("XDG_PICTURES_DIR not set"));
    ASSERT_NO_FATAL_FAILURE(startViewer(std::nullopt, std::nullopt, named));
    expectShown("menu");
    type({"key", "F12"});
    std::filesystem::path folder = named ? std::filesystem::path(*named) : home_ / "Bilder";
    Clock::time_point deadline = Clock::now() + PATIENCE;
    while (viewer_->standardError().find(".png") == std::string::npos && Clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    std::vector<std::filesystem::path> saved;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(viewer_->standardError().find(saved[0].string()), std::string::npos) << viewer_->standardError();
    EXPECT_TRUE(readPicture(saved[0]).pixels == pictures_["menu"].pixels);
    expectShown("menu");
    // The title a desktop shows names the file, in UTF-8; the oldest title
    // property says the same in Latin-1.
    const std::string note = "screenshot saved as " + saved[0].string();
    EXPECT_EQ(server_->property(*window_, "_NET_WM_NAME"), "QuorView \xE2\x80\x94 " + note);
    EXPECT_EQ(server_->property(*window_, "WM_NAME"), "QuorView - " + note);
    server_->requestClose(*window_);
    expectEndsPromptly(0);
    viewer_.reset();
  }
}

// Ctrl+Shift+C puts the screen on the desktop's clipboard, where another
// program pastes it from; in a document, the whole document. The program
// never sees the key.
TEST_F(Desktop, CtrlShiftCCopiesTheScreenAsTextAndADocumentWhole) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  expectShown("menu");
  auto copied = [&](const std::string& what) {
    type({"key", "ctrl+shift+c"});
    std::optional<std::string> text;
    for (Clock::time_point deadline = Clock::now() + PATIENCE; Clock::now() < deadline;) {
      text = server_->clipboard(PROMPTLY);
      if (text && server_->property(*window_, "_NET_WM_NAME") == "QuorView \xE2\x80\x94 " + what + " copied as text")
        return *text;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the " << what << " was never copied; the clipboard holds "
                  << testing::PrintToString(text.value_or("nothing")) << "; " << viewer_->standardError();
    return std::string();
  };
  EXPECT_EQ(copied("screen"), texts_["menu"]);
  expectShown("menu");  // nothing changed for the program: no key it reads

  type({"key", "Down"});
  expectShown("moved");
  type({"key", "Return"});
  expectShown("document");
  std::string document = copied("document");
  EXPECT_TRUE(document.starts_with(texts_["document"]))
      << "the document begins with the rows on screen:\n" << document;
  EXPECT_GT(std::count(document.begin(), document.end(), '\n'), 25) << document;
  type({"key", "Escape"});
  expectShown("back");
}

// Another client destroys the window (as `xdotool windowclose` does): the
// viewer ends as after a close, whichever way it draws, and no X error is
// reported.
TEST_F(Desktop, AWindowDestroyedByAnotherClientEndsTheViewerAsAClose) {
  for (std::optional<std::string> renderer : {std::optional<std::string>(), {"software"}, {"opengl"}}) {
    SCOPED_TRACE(renderer.value_or("the host's own scaling"));
    ASSERT_NO_FATAL_FAILURE(startViewer(std::nullopt, renderer));
    expectShown("menu");
    type({"key", "Down"});
    server_->destroy(*window_);
    expectEndsPromptly(0);
    EXPECT_EQ(viewer_->standardError().find("X Error"), std::string::npos) << viewer_->standardError();
    viewer_.reset();
  }
}

// With no window manager to make it fullscreen, the window covers the
// screen itself; the picture fits the window's real size there and after
// going back.
TEST_F(Desktop, FullscreenWithNoWindowManagerFitsThePictureToTheWindow) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  expectShown("menu");
  auto size = [&] {
    auto shown = server_->capture(*window_);
    return shown ? std::pair{shown->width, shown->height} : std::pair{0, 0};
  };
  auto windowed = size();
  type({"key", "F11"});
  Clock::time_point deadline = Clock::now() + PATIENCE;
  while (size() != std::pair{1920, 1200} && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(size(), (std::pair{1920, 1200}));
  expectShown("menu");
  type({"key", "F11"});
  deadline = Clock::now() + PATIENCE;
  while (size() != windowed && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(size(), windowed);
  expectShown("menu");
}

TEST_F(Desktop, ClosingTheWindowDuringAGlideEndsItAtOnce) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  expectShown("menu");
  type({"key", "Down"});
  server_->requestClose(*window_);
  expectEndsPromptly(0);
}

TEST_F(Desktop, ClosingTheWindowDuringAScrollEndsItAtOnce) {
  ASSERT_NO_FATAL_FAILURE(startViewer());
  expectShown("menu");
  type({"key", "Down"});
  expectShown("moved");
  type({"key", "Return"});
  expectShown("document");
  type({"keydown", "Down"});
  expectLeft("document");
  server_->requestClose(*window_);
  expectEndsPromptly(0);
}

// SIGTERM and SIGINT (Ctrl+C in the terminal it was started from) while the
// window rests, in the waiting menu and in a document at rest: the viewer
// ends at once, as when the window is closed.
TEST_F(Desktop, ASignalWhileTheWindowRestsEndsTheViewerAtOnce) {
  for (const char* rest : {"menu", "document"}) {
    for (int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(std::string(rest) + ", signal " + std::to_string(signal));
      ASSERT_NO_FATAL_FAILURE(startViewer());
      expectShown("menu");
      if (std::string(rest) == "document") {
        type({"key", "Down"});
        expectShown("moved");
        type({"key", "Return"});
        expectShown("document");
      }
      ASSERT_EQ(kill(viewer_->pid(), signal), 0);
      expectEndsPromptly(0);
      viewer_.reset();
    }
  }
}

}  // namespace
}  // namespace window::testing_support
