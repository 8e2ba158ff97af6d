// The screen's text and the window's text through a tour of the whole
// program (the menu and its glides, each document opened and scrolled, the
// farewell): the screen's text is the recorder's --trace-text rows with
// their blanks cut, frame by frame, and the window's text in each document
// is the banner's and the document's text as their source files write it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "capture_support.h"
#include "content/screens.h"
#include "flow/program.h"
#include "host/capture/recorder.h"
#include "machine/vga/screen_text.h"
#include "tests/support/program_run.h"

namespace capture {
namespace {

using capture_test::Json;

constexpr uint64_t START_UP = 100, PHASE = 80;
constexpr uint64_t SAMPLE = 70;  // frames after Enter: the document is on screen
constexpr const char* SCREEN_FILES[] = {"menu",      "document1", "document2", "document3",
                                        "document4", "document5", "farewell",  "banner"};

// The tour: two glides, then each document opened, scrolled and left, the
// selection moved on to the next entry; then the last entry leaves. The
// frame of each Enter that opens a document, by document.
struct Tour {
  std::string script;
  std::map<int, uint64_t> opened;
};
Tour tour() {
  Tour tour;
  uint64_t frame = START_UP;
  tour.script = "wait 100\ntap Down\nwait 30\ntap Up\nwait 30\n";
  frame += 2 + 30 + 2 + 30;
  for (int document = SCREEN_DOCUMENT_1; document <= SCREEN_DOCUMENT_5; ++document) {
    tour.opened[document] = frame;
    tour.script += "tap Enter\nwait 80\npress Down\nwait 40\nrelease Down\nwait 20\ntap Esc\nwait 80\ntap Down\nwait 30\n";
    frame += 2 + PHASE + 40 + 20 + 2 + PHASE + 2 + 30;
  }
  tour.script += "tap Enter\nwait 80\n";
  return tour;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// A row's text without the spaces and non-breaking spaces at its end.
std::string cutBlanks(std::string row) {
  for (;;) {
    if (!row.empty() && row.back() == ' ') {
      row.pop_back();
    } else if (row.size() >= 2 && row.compare(row.size() - 2, 2, "\u00A0") == 0) {
      row.resize(row.size() - 2);
    } else {
      return row;
    }
  }
}

// The rows of a screen source's character layer, between its bars.
std::vector<std::string> sourceRows(int id) {
  std::filesystem::path file =
      std::filesystem::path(QUORVIEW_SOURCE_DIR) / "content" / "screens" / (std::string(SCREEN_FILES[id]) + ".screen");
  std::vector<std::string> rows;
  bool inText = false;
  for (const std::string& line : linesOf(capture_test::readFile(file))) {
    if (line == "text" || line == "colour") {
      inText = line == "text";
      continue;
    }
    if (inText) rows.push_back(cutBlanks(line.substr(1, line.size() - 2)));
  }
  EXPECT_FALSE(rows.empty()) << file;
  return rows;
}

class ShownText : public capture_test::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    Tour planned = tour();
    opened_ = planned.opened;
    Options options;
    options.keys = parseKeyScript(planned.script, "tour");
    options.trace = path("trace.jsonl");
    options.traceText = true;
    options.standardOutput = [](char) {};
    RunResult result = record(options, [](pc::Machine& m) { return runProgram(m, {}); });
    ASSERT_EQ(result.end.kind, RunEnd::Kind::Exit);
    trace_ = capture_test::readTrace(*options.trace);

    test_support::RunOptions again;
    for (const KeyEvent& event : options.keys.events) again.keys.push_back({event.frame, event.key, event.press});
    again.onFrame = [this](const pc::FrameRecord& record, pc::Machine& machine) {
      for (const auto& [document, frame] : opened_)
        if (record.number == frame + SAMPLE) windowTexts_[document] = pc::windowText(record, machine.displayMemory());
    };
    run_ = test_support::runProgramWith(again);
    ASSERT_EQ(run_.frames.size() + 1, trace_.size());
  }

  std::map<int, uint64_t> opened_;
  std::vector<Json> trace_;
  test_support::ProgramRun run_;
  std::map<int, std::string> windowTexts_;
};

TEST_F(ShownText, TheScreensTextIsTheTracesRowsWithTheirBlanksCutInEveryFrame) {
  bool glided = false, scrolled = false;
  for (const pc::FrameRecord& record : run_.frames) {
    const Json& traced = trace_[record.number];
    std::vector<std::string> lines = linesOf(pc::screenText(record.screen));
    ASSERT_EQ(lines.size(), hw::SCREEN_ROWS);
    for (unsigned row = 0; row < hw::SCREEN_ROWS; ++row)
      ASSERT_EQ(lines[row], cutBlanks(traced["rows"][row])) << "frame " << record.number << ", row " << row;
    glided |= !record.writes.empty() && record.mapSegment == hw::SEGMENT_TEXT_WINDOW && record.startAddress == 0;
    scrolled |= record.startAddress != 0 || record.presetRowScan != 0;
  }
  EXPECT_TRUE(glided && scrolled) << "the tour has glides and scrolled documents";
}

TEST_F(ShownText, InEachDocumentTheWindowsTextIsTheBannersAndTheDocumentsAsWritten) {
  for (int document = SCREEN_DOCUMENT_1; document <= SCREEN_DOCUMENT_5; ++document) {
    std::vector<std::string> expected;
    if (showsUnderBanner(document)) expected = sourceRows(SCREEN_HEADER);
    for (const std::string& row : sourceRows(document)) expected.push_back(row);
    std::vector<std::string> lines = linesOf(windowTexts_[document]);
    EXPECT_EQ(lines, expected) << "document " << document;
    EXPECT_EQ(lines.size(), screenTable.rowCount[document]) << "document " << document;
  }
}

TEST_F(ShownText, AtTheEndTheWindowsTextIsTheFarewellsAndTheScreensToo) {
  const pc::FrameRecord& last = run_.frames.back();
  ASSERT_EQ(last.mapSegment, hw::SEGMENT_TEXT_MEMORY);
  std::vector<std::string> window = linesOf(pc::windowText(last, run_.machine->displayMemory()));
  EXPECT_EQ(window, sourceRows(SCREEN_EXIT));
  std::vector<std::string> screen = linesOf(pc::screenText(last.screen));
  screen.resize(window.size());
  EXPECT_EQ(screen, window) << "the farewell stands at the top of the screen";
}

}  // namespace
}  // namespace capture
