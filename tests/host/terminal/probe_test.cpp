// What the replies to the queries say the terminal can do, and where the
// picture goes when it shows pixels.
#include "host/terminal/probe.h"

#include <gtest/gtest.h>

namespace terminal {
namespace {

Capabilities fromReplies(const std::string& replies) {
  InputDecoder decoder;
  std::vector<InputEvent> events;
  decoder.feed(replies, events);
  Capabilities capabilities;
  for (const InputEvent& event : events) EXPECT_TRUE(takeReply(event, capabilities));
  return capabilities;
}

// The terminal's name is asked wherever the cell size is, and what xterm
// allows wherever the graphics are.
TEST(Probe, AsksTheDeviceAttributesLastAndForGraphicsOnlyWhereTheyCanBeShown) {
  struct Case {
    const char* term;
    const char* tmux;
    bool cellSize, graphics;
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, true, true},
      {"xterm-kitty", "", true, true},
      {nullptr, nullptr, true, true},
      {"linux", nullptr, false, false},
      {"screen-256color", nullptr, true, false},  // GNU screen, or tmux
      {"tmux-256color", nullptr, true, false},
      {"xterm-256color", "/tmp/tmux-1000/default,4242,0", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term ? c.term : "no TERM") + (c.tmux ? ", TMUX set" : ""));
    std::string queries = capabilityQueries(c.term, c.tmux);
    EXPECT_TRUE(queries.ends_with("\x1b[c"));
    EXPECT_EQ(queries.find("\x1b[16t") != std::string::npos, c.cellSize);
    EXPECT_EQ(queries.find("\x1b_G") != std::string::npos, c.graphics);
    EXPECT_EQ(queries.find("\x1b[>0q") != std::string::npos, c.cellSize);
    EXPECT_EQ(queries.find("\x1b]60\x1b\\") != std::string::npos, c.graphics);
  }
}

// Only tmux is asked about its clipboard: it answers from its own buffers,
// where a terminal emulator would read out the desktop's clipboard, or ask
// its user's leave to.
TEST(Probe, AsksOnlyTmuxAboutItsClipboardInASecondRound) {
  Capabilities tmux = fromReplies("\x1bP>|tmux 3.3a\x1b\\\x1b[?1;2c");
  EXPECT_EQ(tmux.name, "tmux 3.3a");
  EXPECT_EQ(followUpQueries(tmux), "\x1b]52;c;?\x1b\\\x1b[c");
  for (const char* replies : {"\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c", "\x1bP>|XTerm(379)\x1b\\\x1b[?64;1c", "\x1b[?1;2c"})
    EXPECT_EQ(followUpQueries(fromReplies(replies)), "") << testing::PrintToString(std::string(replies));
  EXPECT_TRUE(fromReplies("\x1b]52;;\x1b\\").clipboardAnswered);
}

TEST(Probe, KeepsWhatXtermAllows) {
  Capabilities xterm = fromReplies("\x1bP>|XTerm(379)\x1b\\\x1b]60;allowTitleOps,allowWindowOps\x1b\\\x1b[?64;1c");
  EXPECT_EQ(xterm.allowedFeatures, "allowTitleOps,allowWindowOps");
  EXPECT_EQ(fromReplies("\x1b[?64;1c").allowedFeatures, std::nullopt);
}

TEST(Probe, KnowsAKittyTerminal) {
  Capabilities kitty = fromReplies("\x1b[?0u\x1b[?2026;2$y\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;c");
  EXPECT_TRUE(kitty.answered);
  EXPECT_TRUE(kitty.keyboardProtocol);
  EXPECT_TRUE(kitty.kittyGraphics);
  EXPECT_FALSE(kitty.sixel);
  EXPECT_EQ(kitty.synchronizedUpdates, true);
  EXPECT_EQ(kitty.cellWidth, 10u);
  EXPECT_EQ(kitty.cellHeight, 20u);
  EXPECT_EQ(pixelProtocol(kitty), PixelProtocol::Kitty);
}

TEST(Probe, KnowsASixelTerminalAndAPlainOne) {
  Capabilities sixel = fromReplies("\x1b[?2026;0$y\x1b_Gi=31;ENOTSUPPORTED\x1b\\\x1b[?63;1;4;22c");
  EXPECT_FALSE(sixel.keyboardProtocol);
  EXPECT_FALSE(sixel.kittyGraphics);
  EXPECT_TRUE(sixel.sixel);
  EXPECT_EQ(sixel.synchronizedUpdates, false) << "mode 2026 not recognised";
  EXPECT_EQ(pixelProtocol(sixel), PixelProtocol::Sixel);

  Capabilities plain = fromReplies("\x1b[?1;2c");
  EXPECT_TRUE(plain.answered);
  EXPECT_FALSE(plain.sixel);
  EXPECT_EQ(plain.synchronizedUpdates, std::nullopt);
  EXPECT_EQ(pixelProtocol(plain), std::nullopt);
  EXPECT_FALSE(fromReplies("\x1b[?4c").sixel) << "the first number is the terminal's class, not an attribute";
}

TEST(Probe, TakesTheCellSizeFromTheTerminalsPixelsFirst) {
  Capabilities capabilities;
  capabilities.cellWidth = 7;
  capabilities.cellHeight = 14;
  unsigned width = 0, height = 0;
  cellPixels(capabilities, {100, 30, 1000, 600}, &width, &height);
  EXPECT_EQ(width, 10u);
  EXPECT_EQ(height, 20u);
  cellPixels(capabilities, {100, 30, 0, 0}, &width, &height);
  EXPECT_EQ(width, 7u);
  EXPECT_EQ(height, 14u);
}

struct FitCase {
  unsigned columns, rows, cellWidth, cellHeight;
  std::optional<PictureArea> area;
};

void PrintTo(const FitCase& c, std::ostream* out) {
  *out << c.columns << "x" << c.rows << " cells of " << c.cellWidth << "x" << c.cellHeight;
}

class FitPicture : public testing::TestWithParam<FitCase> {};

TEST_P(FitPicture, IsTheLargestCentredFourByThreeAreaOfWholeCells) {
  const FitCase& c = GetParam();
  auto area = fitPicture(c.columns, c.rows, c.cellWidth, c.cellHeight);
  ASSERT_EQ(area.has_value(), c.area.has_value());
  if (!area) return;
  EXPECT_EQ(area->top, c.area->top);
  EXPECT_EQ(area->left, c.area->left);
  EXPECT_EQ(area->columns, c.area->columns);
  EXPECT_EQ(area->rows, c.area->rows);
}

INSTANTIATE_TEST_SUITE_P(Terminals, FitPicture, testing::Values(
    FitCase{100, 30, 10, 20, PictureArea{0, 10, 80, 30}},    // 800x600 in 1000x600: as high as it goes
    FitCase{80, 60, 10, 20, PictureArea{15, 0, 80, 30}},     // 800x600 in 800x1200: as wide
    FitCase{81, 24, 9, 18, PictureArea{0, 8, 64, 24}},       // 576x432 in 729x432
    FitCase{100, 30, 0, 20, std::nullopt}, FitCase{0, 30, 10, 20, std::nullopt}));

}  // namespace
}  // namespace terminal
