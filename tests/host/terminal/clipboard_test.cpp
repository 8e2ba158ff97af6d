// Where the terminal takes the screen's text, and the OSC 52 sequence and
// notes the host sends it.
#include "host/terminal/clipboard.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace terminal {
namespace {

using enum ClipboardAccess;

Capabilities answering(std::string name, std::optional<std::string> allowed = std::nullopt, bool clipboard = false) {
  Capabilities capabilities;
  capabilities.answered = true;
  capabilities.name = std::move(name);
  capabilities.allowedFeatures = std::move(allowed);
  capabilities.clipboardAnswered = clipboard;
  return capabilities;
}

struct RouteCase {
  const char* what;
  Capabilities capabilities;
  const char* term;
  ClipboardAccess access;
  const char* note;  // for a copy of the screen
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.what; }

class Route : public testing::TestWithParam<RouteCase> {};

TEST_P(Route, SaysWhatBecameOfTheCopy) {
  const RouteCase& c = GetParam();
  ClipboardRoute route = clipboardRoute(c.capabilities, c.term);
  EXPECT_EQ(route.access, c.access);
  std::string note = copyNote(route, "Screen");
  EXPECT_EQ(note, c.note);
  EXPECT_LE(note.size(), 80u);
  EXPECT_LE(copyNote(route, "Document").size(), 80u);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Route, testing::Values(
    RouteCase{"kitty", answering("kitty(0.26.5)"), "xterm-kitty", Allowed, "Screen copied to the clipboard as text"},
    RouteCase{"xterm allowing window operations", answering("XTerm(379)", "allowColorOps,allowWindowOps"), "xterm",
              Allowed, "Screen copied to the clipboard as text"},
    RouteCase{"xterm as it comes", answering("XTerm(379)", "allowColorOps,allowMouseOps,allowTitleOps"), "xterm",
              Unsure, "Screen sent to xterm's clipboard; by default xterm refuses it (allowWindowOps)"},
    RouteCase{"an old xterm that does not say", answering("XTerm(330)"), "xterm", Unsure,
              "Screen sent to xterm's clipboard; by default xterm refuses it (allowWindowOps)"},
    RouteCase{"tmux with set-clipboard on", answering("tmux 3.3a", std::nullopt, true), "tmux-256color", Allowed,
              "Screen copied to the clipboard as text"},
    RouteCase{"tmux as it comes", answering("tmux 3.3a"), "tmux-256color", Refused,
              "Not copied: tmux lets programs set its clipboard only with set-clipboard on"},
    RouteCase{"the Linux console", Capabilities{}, "linux", Refused,
              "Not copied: the Linux console has no clipboard for programs"},
    RouteCase{"a terminal that does not say", answering(""), "xterm-256color", Unsure,
              "Screen sent to the terminal's clipboard: it is there if the terminal allows it"}));

TEST(ClipboardSequence, IsOsc52WithTheTextInBase64) {
  const std::string text = "\xE2\x95\x94\xE2\x95\x90 QuorView\n  credits\n";  // box drawing, two lines
  std::string sequence = clipboardSequence(text);
  ASSERT_TRUE(sequence.starts_with("\x1b]52;c;")) << sequence;
  ASSERT_TRUE(sequence.ends_with("\x1b\\")) << sequence;
  std::string payload = sequence.substr(7, sequence.size() - 9);
  EXPECT_EQ(payload.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  gsize length = 0;
  guchar* decoded = g_base64_decode(payload.c_str(), &length);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded), length), text);
  g_free(decoded);
  EXPECT_EQ(clipboardSequence(""), "\x1b]52;c;\x1b\\");
}

}  // namespace
}  // namespace terminal
