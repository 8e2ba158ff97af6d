// quorview in a real terminal (tmux): the menu, a document, holding Down, the
// farewell above the shell's prompt, a terminal too small, and the terminal
// given back after Ctrl+C and signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <set>
#include <thread>

#include "tmux.h"

namespace terminal::testing_support {
namespace {

using namespace std::chrono_literals;

constexpr auto START_LIMIT = 30s;  // the tests run beside many others
constexpr auto STEP_LIMIT = 15s;
const std::string PROGRAM = QUORVIEW_PROGRAM;
const std::string MENU_TITLE = "main menu";
const std::string FIRST_ENTRY = "quorle - what are we?", SECOND_ENTRY = "quorle - how are we structured?";
const std::string FIRST_DESCRIPTION = "Generic information about the Quorle musicdisk.";
const std::string SECOND_DESCRIPTION = "Information about the structure of our group.";
const std::string FAREWELL_LINE = "t h a n k s   f o r   l i s t e n i n g";
const std::string LAST_FAREWELL_ROW = "QuorView by Bitwright";
const std::string BLUE_BACKGROUND = "48;2;0;0;170";
// Runs the viewer and tells how it ended, and whether the terminal's
// settings came back as they were.
const std::string RUN_AND_REPORT = "s=$(stty -g); " + PROGRAM +
                                   "; st=$?; if [ \"$(stty -g)\" = \"$s\" ]; then echo \"restored $st\"; "
                                   "else echo \"not restored $st\"; fi\n";

bool contains(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// The distinct screens read back to back until one has stayed for `still`
// (or the limit): a capture may take long on a busy machine, so the screen is
// read as often as it can be rather than at set times, and its rest is a time
// without change rather than two readings alike.
struct Readings {
  std::set<std::string> seen;
  bool cameToRest = false;
};
Readings readUntilStill(Tmux& tmux, std::chrono::milliseconds still, std::chrono::milliseconds limit,
                        bool withColours = false) {
  Readings readings;
  std::string last = tmux.screen(withColours);
  readings.seen.insert(last);
  Clock::time_point changed = Clock::now();
  for (Clock::time_point deadline = changed + limit; Clock::now() < deadline;) {
    std::string now = tmux.screen(withColours);
    if (now != last) {
      readings.seen.insert(now);
      last = now;
      changed = Clock::now();
    } else if (Clock::now() - changed >= still) {
      readings.cameToRest = true;
      break;
    }
  }
  return readings;
}

// The background colour in force where `text` begins on its row of a capture
// with colours.
std::string backgroundAt(const std::vector<std::string>& coloured, const std::string& text) {
  for (const std::string& line : coloured) {
    size_t at = line.find(text);
    if (at == std::string::npos) continue;
    size_t sgr = line.rfind("\x1b[48;2;", at);
    if (sgr == std::string::npos) return "default";
    return line.substr(sgr + 2, line.find('m', sgr) - sgr - 2);
  }
  return "no row with " + text;
}

class ViewerInATerminal : public testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed";
  }
  void startViewer(Tmux& tmux, const std::string& command) {
    ASSERT_TRUE(tmux.waitForText(Tmux::PROMPT_SHOWN, STEP_LIMIT)) << tmux.screen();
    tmux.type(command);
  }
  // The menu may show for a frame in the BIOS colours before its fade in
  // starts from black: whatever is looked at next is waited for too.
  void waitForMenu(Tmux& tmux) {
    ASSERT_TRUE(tmux.waitFor(
        [](const std::string& s) {
          return contains(s, MENU_TITLE) && contains(s, FIRST_DESCRIPTION) && contains(s, FIRST_ENTRY) &&
                 contains(s, "exit the nfo program");
        },
        START_LIMIT))
        << tmux.screen();
  }
};

TEST_F(ViewerInATerminal, MenuDocumentAndFarewellAboveThePrompt) {
  Tmux tmux(100, 30);
  ASSERT_NO_FATAL_FAILURE(startViewer(tmux, PROGRAM + "; echo \"status $?\"\n"));
  ASSERT_NO_FATAL_FAILURE(waitForMenu(tmux));
  EXPECT_TRUE(tmux.alternateScreen());
  ASSERT_TRUE(tmux.waitFor([](const std::string& s) { return backgroundAt({s}, FIRST_ENTRY) == BLUE_BACKGROUND; },
                           STEP_LIMIT, true))
      << "the first entry is highlighted once the menu has faded in\n" << tmux.screen(true);
  EXPECT_NE(backgroundAt(tmux.lines(true), SECOND_ENTRY), BLUE_BACKGROUND);

  tmux.keys({"Down"});
  ASSERT_TRUE(tmux.waitFor(
      [](const std::string& s) {
        return contains(s, SECOND_DESCRIPTION) && backgroundAt({s}, SECOND_ENTRY) == BLUE_BACKGROUND &&
               backgroundAt({s}, FIRST_ENTRY) != BLUE_BACKGROUND;
      },
      STEP_LIMIT, true))
      << tmux.screen();

  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitFor(
      [](const std::string& s) { return contains(s, "how are we structured?") && contains(s, "Twelve people"); },
      STEP_LIMIT))
      << tmux.screen();

  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitFor([](const std::string& s) { return contains(s, MENU_TITLE) && contains(s, SECOND_DESCRIPTION); },
                           STEP_LIMIT))
      << tmux.screen();

  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("status 0", STEP_LIMIT)) << tmux.screen();
  EXPECT_FALSE(tmux.alternateScreen());
  auto lines = tmux.lines();
  size_t farewell = 0, last = 0, status = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (contains(lines[i], FAREWELL_LINE)) farewell = i;
    if (contains(lines[i], LAST_FAREWELL_ROW)) last = i;
    if (contains(lines[i], "status 0")) status = i;
  }
  EXPECT_GT(farewell, 0u) << tmux.screen();
  EXPECT_GT(last, farewell) << tmux.screen();
  EXPECT_EQ(status, last + 1) << "the shell goes on right below the farewell screen\n" << tmux.screen();
  EXPECT_TRUE(contains(lines.at(status + 1), Tmux::PROMPT_SHOWN)) << tmux.screen();
  EXPECT_TRUE(contains(tmux.screen(true), "\x1b[38;2;")) << "the farewell keeps its colours";
}

// Ctrl+T sends what the display decodes to tmux's clipboard where tmux lets
// programs set it (set-clipboard on), a document whole, and says so on the
// terminal's bottom row for a while; where tmux does not, it says that.
TEST_F(ViewerInATerminal, CtrlTCopiesTheScreenIntoTmuxWhereItLetsProgramsAndSaysWhereNot) {
  const std::string screenCopied = "Screen copied to the clipboard as text";
  const std::string documentCopied = "Document copied to the clipboard as text";
  auto lastRow = [](const std::string& note) {
    return [note](const std::string& s) {
      std::string trimmed = s.substr(0, s.find_last_not_of('\n') + 1);
      return trimmed.substr(trimmed.rfind('\n') + 1).find(note) != std::string::npos;
    };
  };
  {
    Tmux tmux(100, 30);
    tmux.setOption("set-clipboard", "on");
    ASSERT_NO_FATAL_FAILURE(startViewer(tmux, PROGRAM + "\n"));
    ASSERT_NO_FATAL_FAILURE(waitForMenu(tmux));
    tmux.keys({"C-t"});
    ASSERT_TRUE(tmux.waitFor(lastRow(screenCopied), STEP_LIMIT)) << tmux.screen();
    std::string menu = tmux.pasteBuffer().value_or("");
    for (const std::string& line : {MENU_TITLE, FIRST_ENTRY, FIRST_DESCRIPTION}) EXPECT_TRUE(contains(menu, line)) << menu;
    EXPECT_LE(std::count(menu.begin(), menu.end(), '\n'), 25) << menu;
    EXPECT_TRUE(contains(tmux.screen(), FIRST_DESCRIPTION)) << "the screen stays as it was";
    ASSERT_TRUE(tmux.waitFor([&](const std::string& s) { return !contains(s, screenCopied); }, STEP_LIMIT))
        << "the note goes after a while\n" << tmux.screen();

    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.waitFor([](const std::string& s) { return contains(s, "what are we?") && !contains(s, MENU_TITLE); },
                             STEP_LIMIT)) << tmux.screen();
    tmux.keys({"C-t"});
    ASSERT_TRUE(tmux.waitFor(lastRow(documentCopied), STEP_LIMIT)) << tmux.screen();
    std::string document = tmux.pasteBuffer().value_or("");
    EXPECT_GT(std::count(document.begin(), document.end(), '\n'), 25) << "the whole document\n" << document;
    tmux.keys({"C-c"});
  }
  Tmux tmux(100, 30);
  tmux.setOption("set-clipboard", "external");  // as tmux comes
  ASSERT_NO_FATAL_FAILURE(startViewer(tmux, PROGRAM + "\n"));
  ASSERT_NO_FATAL_FAILURE(waitForMenu(tmux));
  tmux.keys({"C-t"});
  EXPECT_TRUE(tmux.waitFor(lastRow("Not copied: tmux lets programs set its clipboard only with set-clipboard on"),
                           STEP_LIMIT))
      << tmux.screen();
  EXPECT_EQ(tmux.pasteBuffer(), std::nullopt);
  tmux.keys({"C-c"});
}

TEST_F(ViewerInATerminal, HoldingDownScrollsAndLettingGoCoastsToRest) {
  Tmux tmux(100, 30);
  ASSERT_NO_FATAL_FAILURE(startViewer(tmux, PROGRAM + "\n"));
  ASSERT_NO_FATAL_FAILURE(waitForMenu(tmux));
  tmux.keys({"Down"});
  ASSERT_TRUE(tmux.waitForText(SECOND_DESCRIPTION, STEP_LIMIT));
  tmux.keys({"Down"});
  ASSERT_TRUE(tmux.waitForText("Frequently Asked Questions", STEP_LIMIT)) << tmux.screen();
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitFor([](const std::string& s) { return !contains(s, MENU_TITLE) && contains(s, "faq"); },
                           STEP_LIMIT))
      << tmux.screen();
  ASSERT_TRUE(readUntilStill(tmux, 300ms, STEP_LIMIT, true).cameToRest) << "the fade in ends";
  std::string opened = tmux.screen();

  // As a terminal repeats a held key: the first repeat after a delay, then
  // thirty a second; held for about a second, short of the document's end,
  // where it would turn and come to rest sooner than the screen is looked at.
  tmux.keys({"Down"});
  std::this_thread::sleep_for(400ms);
  for (int i = 0; i < 15; ++i) {
    tmux.keys({"Down"});
    std::this_thread::sleep_for(33ms);
  }
  Readings afterRelease = readUntilStill(tmux, 300ms, STEP_LIMIT);
  EXPECT_NE(*afterRelease.seen.begin(), opened) << "held, Down scrolled the document";
  EXPECT_GE(afterRelease.seen.size(), 2u) << "let go, the document coasted on";
  EXPECT_TRUE(afterRelease.cameToRest) << "and came to rest";
  EXPECT_FALSE(contains(tmux.screen(), MENU_TITLE));
}

TEST_F(ViewerInATerminal, ATooSmallTerminalGetsAMessageUntilItIsLargeEnough) {
  Tmux tmux(70, 20);
  ASSERT_NO_FATAL_FAILURE(startViewer(tmux, PROGRAM + "\n"));
  ASSERT_TRUE(tmux.waitForText("80 by 25", START_LIMIT)) << tmux.screen();
  EXPECT_TRUE(contains(tmux.screen(), "70 by 20")) << tmux.screen();
  tmux.resize(90, 28);
  ASSERT_NO_FATAL_FAILURE(waitForMenu(tmux));
  EXPECT_FALSE(contains(tmux.screen(), "80 by 25"));
}

// Types `key` at the viewer, or sends it `signal` where that is not 0.
void keyOrSignal(Tmux& tmux, const char* key, int signal) {
  if (!signal) {
    tmux.keys({key});
    return;
  }
  auto program = tmux.foregroundProgram();
  ASSERT_TRUE(program);
  kill(*program, signal);
}

struct Interruption {
  const char* when;  // "start", "menu", "document"
  const char* how;   // "C-c" or a signal's name
  int signal;        // 0 for Ctrl+C
  int status;
};

void PrintTo(const Interruption& i, std::ostream* out) { *out << i.how << " at the " << i.when; }

class Interrupted : public ViewerInATerminal, public testing::WithParamInterface<Interruption> {};

TEST_P(Interrupted, LeavesTheTerminalAsItWas) {
  const Interruption& how = GetParam();
  Tmux tmux(100, 30);
  ASSERT_NO_FATAL_FAILURE(startViewer(tmux, RUN_AND_REPORT));
  if (std::string(how.when) == "start") {
    ASSERT_TRUE(tmux.waitFor([&](const std::string&) { return tmux.alternateScreen(); }, START_LIMIT));
  } else {
    ASSERT_NO_FATAL_FAILURE(waitForMenu(tmux));
  }
  if (std::string(how.when) == "document") {
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.waitForText("what are we?", STEP_LIMIT));
    ASSERT_TRUE(tmux.waitFor([](const std::string& s) { return !contains(s, MENU_TITLE); }, STEP_LIMIT)) << tmux.screen();
  }
  ASSERT_NO_FATAL_FAILURE(keyOrSignal(tmux, how.how, how.signal));
  std::string report = "restored " + std::to_string(how.status);
  ASSERT_TRUE(tmux.waitForText(report, STEP_LIMIT)) << tmux.screen();
  EXPECT_FALSE(tmux.alternateScreen());
  tmux.type("echo still $((6 * 7))\n");
  EXPECT_TRUE(tmux.waitForText("still 42", STEP_LIMIT)) << "the shell reads lines again\n" << tmux.screen();
}

INSTANTIATE_TEST_SUITE_P(Ways, Interrupted, testing::Values(
    Interruption{"start", "C-c", 0, 130}, Interruption{"menu", "C-c", 0, 130},
    Interruption{"document", "C-c", 0, 130}, Interruption{"menu", "SIGTERM", SIGTERM, 128 + SIGTERM},
    Interruption{"document", "SIGHUP", SIGHUP, 128 + SIGHUP},
    Interruption{"menu", "SIGSEGV", SIGSEGV, 128 + SIGSEGV},
    Interruption{"menu", "SIGUSR1", SIGUSR1, 128 + SIGUSR1}, Interruption{"menu", "SIGUSR2", SIGUSR2, 128 + SIGUSR2},
    Interruption{"menu", "SIGALRM", SIGALRM, 128 + SIGALRM},
    Interruption{"document", "SIGVTALRM", SIGVTALRM, 128 + SIGVTALRM},
    Interruption{"menu", "SIGXCPU", SIGXCPU, 128 + SIGXCPU}, Interruption{"menu", "SIGXFSZ", SIGXFSZ, 128 + SIGXFSZ},
    Interruption{"document", "SIGPIPE", SIGPIPE, 128 + SIGPIPE}));

// Every signal the terminal host takes, while it rests: in the menu once it
// has faded in and waits for a key, and in a document once it has faded in
// and waits at rest. The rest ends for the signal, not at the next key or
// the next look at the clock.
struct RestingInterruption {
  const char* rest;  // "menu" or "document"
  const char* how;
  int signal;
};

void PrintTo(const RestingInterruption& i, std::ostream* out) { *out << i.how << " in the " << i.rest << " at rest"; }

class InterruptedAtRest : public ViewerInATerminal, public testing::WithParamInterface<RestingInterruption> {};

TEST_P(InterruptedAtRest, EndsAtOnceAndLeavesTheTerminalAsItWas) {
  const RestingInterruption& how = GetParam();
  Tmux tmux(100, 30);
  ASSERT_NO_FATAL_FAILURE(startViewer(tmux, RUN_AND_REPORT));
  ASSERT_NO_FATAL_FAILURE(waitForMenu(tmux));
  ASSERT_TRUE(tmux.waitFor([](const std::string& s) { return backgroundAt({s}, FIRST_ENTRY) == BLUE_BACKGROUND; },
                           STEP_LIMIT, true))
      << "the menu has faded in\n" << tmux.screen(true);
  if (std::string(how.rest) == "document") {
    tmux.keys({"Enter"});
    ASSERT_TRUE(tmux.waitFor([](const std::string& s) { return !contains(s, MENU_TITLE) && contains(s, "what are we?"); },
                             STEP_LIMIT))
        << tmux.screen();
  }
  ASSERT_TRUE(readUntilStill(tmux, 500ms, STEP_LIMIT, true).cameToRest) << "the screen comes to rest";
  ASSERT_NO_FATAL_FAILURE(keyOrSignal(tmux, how.how, how.signal));
  ASSERT_TRUE(tmux.waitForText("restored " + std::to_string(128 + how.signal), STEP_LIMIT)) << tmux.screen();
  EXPECT_FALSE(tmux.alternateScreen());
}

std::vector<RestingInterruption> everySignalInBothRests() {
  const std::pair<const char*, int> signals[] = {
      {"SIGINT", SIGINT},   {"SIGTERM", SIGTERM},     {"SIGHUP", SIGHUP},   {"SIGUSR1", SIGUSR1},
      {"SIGUSR2", SIGUSR2}, {"SIGALRM", SIGALRM},     {"SIGVTALRM", SIGVTALRM}, {"SIGXCPU", SIGXCPU},
      {"SIGXFSZ", SIGXFSZ}, {"SIGPIPE", SIGPIPE}};
  std::vector<RestingInterruption> all;
  for (const char* rest : {"menu", "document"})
    for (const auto& [name, signal] : signals) all.push_back({rest, name, signal});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Ways, InterruptedAtRest, testing::ValuesIn(everySignalInBothRests()));

// Stopped by job control and continued with fg. Ctrl+Z and SIGTSTP give the
// terminal back first; SIGSTOP cannot be caught, so there the shell takes the
// terminal as it finds it (bash sets its own modes again; sh would read the
// raw terminal's empty reads as its end). Continued, the viewer takes the
// terminal again, draws the whole screen and goes on where it was.
struct Pause {
  const char* how;  // "C-z" or a signal's name
  int signal;       // 0 for Ctrl+Z
  bool givenBack;   // the terminal is the shell's, as before, while stopped
};

void PrintTo(const Pause& p, std::ostream* out) { *out << p.how; }

class Paused : public ViewerInATerminal, public testing::WithParamInterface<Pause> {};

const std::string SHELL_WITH_JOB_CONTROL = "bash --norc --noprofile";
const std::string THIRD_ENTRY = "quorle - top ten faq's";
const std::string SAME_MODES = "[ \"$(stty -g)\" = \"$s\" ] && echo same modes $((6 * 7))\n";

TEST_P(Paused, GivesTheTerminalBackAndOnContinuingTakesItAgainWhereItWas) {
  const Pause& how = GetParam();
  Tmux tmux(100, 30, SHELL_WITH_JOB_CONTROL);
  ASSERT_NO_FATAL_FAILURE(startViewer(tmux, "s=$(stty -g)\n"));
  tmux.type(PROGRAM + "\n");
  ASSERT_NO_FATAL_FAILURE(waitForMenu(tmux));
  tmux.keys({"Down"});
  auto highlighted = [](const std::string& entry) {
    return [entry](const std::string& s) { return backgroundAt({s}, entry) == BLUE_BACKGROUND; };
  };
  ASSERT_TRUE(tmux.waitFor(highlighted(SECOND_ENTRY), STEP_LIMIT, true)) << tmux.screen();

  ASSERT_NO_FATAL_FAILURE(keyOrSignal(tmux, how.how, how.signal));
  ASSERT_TRUE(tmux.waitForText("Stopped", STEP_LIMIT)) << tmux.screen();
  if (how.givenBack) {
    EXPECT_FALSE(tmux.alternateScreen());
    tmux.type(SAME_MODES);
    EXPECT_TRUE(tmux.waitForText("same modes 42", STEP_LIMIT)) << "the shell's own modes\n" << tmux.screen();
  }

  tmux.type("fg\n");
  ASSERT_TRUE(tmux.waitFor(
      [&](const std::string& s) { return contains(s, MENU_TITLE) && highlighted(SECOND_ENTRY)(s); }, STEP_LIMIT, true))
      << "the whole menu again, as it was\n" << tmux.screen();
  EXPECT_TRUE(tmux.alternateScreen());
  tmux.keys({"Down"});
  ASSERT_TRUE(tmux.waitFor(highlighted(THIRD_ENTRY), STEP_LIMIT, true)) << "keys reach it again\n" << tmux.screen();
  EXPECT_FALSE(contains(tmux.screen(), "^[")) << "and are not echoed";

  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitFor(
      [&](const std::string& s) { return contains(s, LAST_FAREWELL_ROW) && !tmux.alternateScreen(); }, STEP_LIMIT))
      << tmux.screen();
  tmux.type("echo status $?; " + SAME_MODES);
  EXPECT_TRUE(tmux.waitForText("status 0", STEP_LIMIT)) << tmux.screen();
  EXPECT_TRUE(tmux.waitForText("same modes 42", STEP_LIMIT)) << tmux.screen();
  EXPECT_FALSE(tmux.alternateScreen());
}

INSTANTIATE_TEST_SUITE_P(Ways, Paused, testing::Values(Pause{"C-z", 0, true}, Pause{"SIGTSTP", SIGTSTP, true},
                                                       Pause{"SIGSTOP", SIGSTOP, false}));

// Stopped in the middle of a fade, the program takes it up where it was and
// shows the rest of it at its own pace, not all at once to make up the time.
TEST_F(ViewerInATerminal, ContinuedAfterAStopTheFadeGoesOnInRealTime) {
  Tmux tmux(100, 30, SHELL_WITH_JOB_CONTROL);
  ASSERT_NO_FATAL_FAILURE(startViewer(tmux, PROGRAM + "\n"));
  ASSERT_NO_FATAL_FAILURE(waitForMenu(tmux));
  ASSERT_TRUE(tmux.waitFor([](const std::string& s) { return backgroundAt({s}, FIRST_ENTRY) == BLUE_BACKGROUND; },
                           STEP_LIMIT, true))
      << "the fade in done: the first entry highlighted\n" << tmux.screen(true);
  auto program = tmux.foregroundProgram();
  ASSERT_TRUE(program);
  std::string menu = tmux.screen(true);
  tmux.keys({"Enter"});
  ASSERT_TRUE(tmux.waitFor([&](const std::string& s) { return s != menu; }, STEP_LIMIT, true)) << "the fade began";
  kill(*program, SIGTSTP);
  ASSERT_TRUE(tmux.waitForText("Stopped", STEP_LIMIT)) << tmux.screen();
  std::this_thread::sleep_for(1s);
  tmux.type("fg\n");
  ASSERT_TRUE(tmux.waitFor([&](const std::string&) { return tmux.alternateScreen(); }, STEP_LIMIT));
  Readings fade = readUntilStill(tmux, 500ms, STEP_LIMIT, true);
  EXPECT_GE(fade.seen.size(), 4u) << "the rest of the fade shows frame by frame";
  EXPECT_TRUE(tmux.waitForText("what are we?", STEP_LIMIT)) << tmux.screen();
}

// The queries of what the terminal can do are of those tmux passes on or
// answers: none of them lands in the pane's title.
TEST_F(ViewerInATerminal, LeavesThePanesTitleAsItWas) {
  Tmux tmux(100, 30);
  tmux.setPaneTitle("the user's own title");
  ASSERT_NO_FATAL_FAILURE(startViewer(tmux, PROGRAM + "; echo \"status $?\"\n"));
  ASSERT_NO_FATAL_FAILURE(waitForMenu(tmux));
  EXPECT_EQ(tmux.paneTitle(), "the user's own title");
  tmux.keys({"Escape"});
  ASSERT_TRUE(tmux.waitForText("status 0", START_LIMIT)) << tmux.screen();
  EXPECT_EQ(tmux.paneTitle(), "the user's own title");
}

TEST(ViewerWithoutATerminal, SaysSoAtOnceWithANonZeroStatus) {
  // Asked for the terminal with none, for the window with no display, for neither.
  Ran ran = runCommand({PROGRAM}, 10s, {"QUORVIEW_HOST=terminal"});
  ASSERT_TRUE(ran.status) << "still running";
  EXPECT_EQ(*ran.status, 1);
  EXPECT_TRUE(contains(ran.error, "not a terminal")) << ran.error;
  EXPECT_EQ(ran.output, "");

  ran = runCommand({PROGRAM}, 10s, {"QUORVIEW_HOST=window", "DISPLAY=", "WAYLAND_DISPLAY="});
  ASSERT_TRUE(ran.status);
  EXPECT_EQ(*ran.status, 1);
  EXPECT_TRUE(contains(ran.error, "no window can be opened")) << ran.error;

  ran = runCommand({PROGRAM}, 10s, {"QUORVIEW_HOST=sideways"});
  ASSERT_TRUE(ran.status);
  EXPECT_EQ(*ran.status, 2);
  EXPECT_TRUE(contains(ran.error, "window or terminal")) << ran.error;
}

}  // namespace
}  // namespace terminal::testing_support
