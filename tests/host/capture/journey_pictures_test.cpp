// A whole journey through the viewer recorded with a trace and a PNG of
// every frame (the start-up, a glide down and one back up, a document opened
// and left, the shutdown): the trace's rows and cursor are what the pictures
// show, read back with the machine's own font, and the screen is black
// across both mode sets.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capture_support.h"
#include "flow/program.h"
#include "host/capture/recorder.h"
#include "machine/cp437.h"
#include "machine/vga/vga_font.h"
#include "tests/support/png_pixels.h"
#include "tests/support/program_run.h"

namespace capture {
namespace {

using capture_test::Json;

constexpr unsigned COLUMNS = hw::SCREEN_COLUMNS, ROWS = hw::SCREEN_ROWS;
constexpr unsigned CELL_WIDTH = hw::DOTS_PER_CHARACTER, CELL_HEIGHT = hw::CHARACTER_HEIGHT;
constexpr unsigned MIDDLE = CELL_HEIGHT / 2;
constexpr const char* JOURNEY =
    "wait 100\n"
    "tap Down\n"
    "wait 30\n"
    "tap Up\n"
    "wait 30\n"
    "tap Enter\n"
    "wait 60\n"
    "tap Esc\n"
    "wait 60\n"
    "tap Esc\n";

std::vector<uint32_t> readPixels(const std::filesystem::path& path) {
  testing_support::PngPixels png = testing_support::readPng(path);
  EXPECT_EQ(png.width, pc::Picture::WIDTH);
  EXPECT_EQ(png.height, pc::Picture::HEIGHT);
  std::vector<uint32_t> pixels;
  for (size_t k = 0; k + 2 < png.rgb.size(); k += 3) {
    pixels.push_back(uint32_t(png.rgb[k] << 16 | png.rgb[k + 1] << 8 | png.rgb[k + 2]));
  }
  return pixels;
}

// A trace row back in code page 437 (a space as 20h, whose glyph is 00h's).
std::vector<uint8_t> codesOf(const std::string& utf8) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < utf8.size();) {
    uint8_t lead = uint8_t(utf8[i]);
    unsigned length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (unsigned k = 1; k < length; ++k) c = c << 6 | (uint8_t(utf8[i + k]) & 0x3F);
    std::optional<uint8_t> code = pc::unicodeToCp437(c);
    EXPECT_TRUE(code) << "U+" << std::hex << unsigned(c);
    out.push_back(code.value_or(0));
    i += length;
  }
  return out;
}

// Whether dot `x` of glyph line `y` of `code` is set, the ninth dot repeating
// the eighth for the line-drawing codes as mode 3 has it.
bool glyphDot(uint8_t code, unsigned y, unsigned x) {
  uint8_t bits = pc::VGA_FONT[code * pc::VGA_FONT_GLYPH_BYTES + y];
  if (x == 8) return (code & 0xE0) == 0xC0 && (bits & 1);
  return bits & (0x80 >> x);
}

// What the trace says of the cursor in one frame.
struct TracedCursor {
  bool lit = false;
  unsigned row = 0, column = 0, first = 0, last = 0;
};

TracedCursor tracedCursor(const Json& frame) {
  TracedCursor cursor;
  unsigned location = frame["cursor"][0].get<unsigned>() * COLUMNS + frame["cursor"][1].get<unsigned>();
  unsigned start = frame["cursor"][2], end = frame["cursor"][3];
  unsigned offset = uint16_t(location - frame["start"].get<unsigned>());
  cursor.first = start & 0x1F;
  cursor.last = std::min(end & 0x1F, CELL_HEIGHT - 1);
  bool blinkLit = !((frame["frame"].get<uint64_t>() / hw::CURSOR_BLINK_FRAMES) & 1);
  cursor.lit = !(start & hw::CURSOR_START_DISABLE) && cursor.first <= (end & 0x1F) && cursor.first < CELL_HEIGHT &&
               blinkLit && offset < COLUMNS * ROWS;
  cursor.row = offset / COLUMNS;
  cursor.column = offset % COLUMNS;
  return cursor;
}

// For each displayed line, how many DAC changes the frame has shown by then:
// lines with the same count show the same colours.
std::vector<unsigned> dacEpochs(const Json& frame) {
  std::vector<unsigned> epochs(pc::Picture::HEIGHT, 0);
  for (const Json& write : frame["writes"])
    for (unsigned line = write[0]; line < pc::Picture::HEIGHT; ++line) ++epochs[line];
  return epochs;
}

std::string pngName(uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
  return name;
}

// Entry 63's red, white in every palette the journey shows, for each frame.
std::vector<unsigned> whiteLevels(const std::vector<Json>& trace) {
  std::vector<unsigned> levels;
  unsigned level = 0;
  for (const Json& frame : trace) {
    if (!frame.contains("frame")) break;
    if (frame.contains("dac")) level = frame["dac"][63][0];
    levels.push_back(level);
  }
  return levels;
}

class Journey : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                           ("quorview-journey-" + std::to_string(::getpid())));
    std::filesystem::remove_all(*directory_);
    std::filesystem::create_directories(*directory_);
    Options options;
    options.keys = parseKeyScript(JOURNEY, "journey");
    options.trace = *directory_ / "trace.jsonl";
    options.traceText = true;
    options.pngDirectory = *directory_ / "frames";
    options.pngFrames = parseFrameList("0-100000");
    options.standardOutput = [](char) {};
    result_ = new RunResult(record(options, [](pc::Machine& m) { return runProgram(m, {}); }));
    trace_ = new std::vector<Json>(capture_test::readTrace(*options.trace));
    // The same run without pictures, for the colours the machine says each
    // cell showed.
    test_support::RunOptions again;
    for (const KeyEvent& event : options.keys.events) again.keys.push_back({event.frame, event.key, event.press});
    accounted_ = new test_support::ProgramRun(test_support::runProgramWith(again));
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*directory_);
    delete directory_;
    delete result_;
    delete trace_;
    delete accounted_;
  }
  void SetUp() override {
    ASSERT_EQ(result_->end.kind, RunEnd::Kind::Exit);
    ASSERT_EQ(trace_->size(), result_->frames + 1);
    ASSERT_EQ(accounted_->frames.size(), result_->frames);
  }

  static std::vector<uint32_t> picture(uint64_t frame) { return readPixels(*directory_ / "frames" / pngName(frame)); }

  static std::filesystem::path* directory_;
  static RunResult* result_;
  static std::vector<Json>* trace_;
  static test_support::ProgramRun* accounted_;
};
std::filesystem::path* Journey::directory_ = nullptr;
RunResult* Journey::result_ = nullptr;
std::vector<Json>* Journey::trace_ = nullptr;
test_support::ProgramRun* Journey::accounted_ = nullptr;

TEST_F(Journey, TheTracesRowsAndCursorAreWhatEveryFrameShows) {
  const std::vector<Json>& trace = *trace_;
  const RunResult& result = *result_;
  int faults = 0;
  auto fault = [&](uint64_t frame, unsigned row, unsigned column, const std::string& what) {
    if (++faults <= 10) ADD_FAILURE() << "frame " << frame << ", row " << row << ", column " << column << ": " << what;
  };
  bool cursorSeenLit = false;
  for (uint64_t k = 0; k < result.frames; ++k) {
    const Json& frame = trace[k];
    ASSERT_EQ(frame["rowScan"], 0) << "the journey never scrolls";
    ASSERT_EQ(frame["pan"], 8);
    std::vector<uint32_t> pixels = picture(k);
    ASSERT_EQ(pixels.size(), size_t(pc::Picture::WIDTH) * pc::Picture::HEIGHT);
    TracedCursor cursor = tracedCursor(frame);
    cursorSeenLit |= cursor.lit;
    std::vector<unsigned> epochs = dacEpochs(frame);
    const pc::ShownScreen& screen = accounted_->frames[k].screen;
    for (unsigned row = 0; row < ROWS; ++row) {
      std::vector<uint8_t> codes = codesOf(frame["rows"][row]);
      ASSERT_EQ(codes.size(), COLUMNS);
      for (unsigned column = 0; column < COLUMNS; ++column) {
        uint8_t code = codes[column];
        pc::ShownCell cell = screen.cell(row, column);
        if (pc::cp437ToUnicode(cell.character) != pc::cp437ToUnicode(code))
          fault(k, row, column, "the account and the trace disagree");
        bool cursorHere = cursor.lit && cursor.row == row && cursor.column == column;
        // Within a cell, the dots the glyph sets show one colour and the
        // others another, on every line of the same colours; on the middle
        // line those are the account's.
        std::map<std::pair<unsigned, bool>, uint32_t> classes;
        for (unsigned y = 0; y < CELL_HEIGHT; ++y) {
          unsigned line = row * CELL_HEIGHT + y;
          bool solid = cursorHere && y >= cursor.first && y <= cursor.last;
          for (unsigned x = 0; x < CELL_WIDTH; ++x) {
            bool set = solid || glyphDot(code, y, x);
            uint32_t shown = pixels[size_t(line) * pc::Picture::WIDTH + column * CELL_WIDTH + x];
            auto [seen, first] = classes.emplace(std::pair{epochs[line], set}, shown);
            if (!first && seen->second != shown) fault(k, row, column, "the picture shows another glyph or cursor");
            if (y == MIDDLE && shown != (set ? cell.foreground : cell.background))
              fault(k, row, column, "the middle line shows other colours than the account's");
            if (solid && epochs[line] == epochs[row * CELL_HEIGHT + MIDDLE] && shown != cell.foreground)
              fault(k, row, column, "the lit cursor is not in the foreground colour");
          }
        }
      }
    }
  }
  EXPECT_EQ(faults, 0);
  EXPECT_TRUE(cursorSeenLit) << "the DOS prompt's cursor blinks before the viewer starts";
}

// Each mode set follows a fade to black and precedes a fade in from black:
// every frame from the one after the fade out's last dim frame to the one
// before the fade in's first is black, dot for dot.
TEST_F(Journey, TheScreenStaysBlackAcrossBothModeSets) {
  std::vector<unsigned> white = whiteLevels(*trace_);
  std::vector<std::pair<uint64_t, uint64_t>> blackSpans;  // first, last
  for (uint64_t k = 2; k < white.size(); ++k) {
    bool fadeInBegins = white[k - 1] == 0 && white[k] == 1;  // the first step of 32: those around a mode set
    if (!fadeInBegins) continue;
    uint64_t lastDim = k - 1;
    while (lastDim > 0 && !(white[lastDim] > 0 && white[lastDim] < white[lastDim - 1])) --lastDim;
    blackSpans.push_back({lastDim + 1, k - 1});
  }
  ASSERT_EQ(blackSpans.size(), 2u) << "the start-up and the shutdown";
  for (auto [first, last] : blackSpans) {
    EXPECT_GE(last - first + 1, 3u) << "the mode set takes more than a frame, and the black load follows it";
    for (uint64_t k = first; k <= last; ++k) {
      std::vector<uint32_t> pixels = picture(k);
      size_t lit = size_t(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; }));
      EXPECT_EQ(lit, 0u) << "frame " << k << " (black from " << first << " to " << last << ")";
    }
  }
}

}  // namespace
}  // namespace capture
