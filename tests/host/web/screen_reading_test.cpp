// What the page's screen reader is given as the real program runs: the menu
// whole as it appears, after a glide the entry now selected and its
// description (nothing while it glides), a document whole, once.
#include "host/web/screen_reading.h"

#include <gtest/gtest.h>

#include <map>

#include "machine/vga/screen_text.h"
#include "tests/support/program_run.h"

namespace web {
namespace {

using pc::Key;
using test_support::tap;

// What was announced, by frame, reading at rest as the web host does. A
// key the program ignores near the end keeps the run going to it.
std::map<uint64_t, std::string> announced(std::vector<pc::KeyEvent> keys, uint64_t frames) {
  keys = keys + tap(Key::F10, frames - 5);
  ScreenReading reading;
  std::map<uint64_t, std::string> said;
  bool idle = false;
  uint64_t idleFrom = 0;
  test_support::runProgramWith({.keys = keys, .frameLimit = frames,
                                .onFrame = [&](const pc::FrameRecord& frame, pc::Machine& machine) {
                                  bool now = machine.waitingOnInput() && machine.keyboardIdle();
                                  if (now && !idle) idleFrom = frame.number + 1;
                                  idle = now;
                                  if (!now || frame.number < idleFrom) return;
                                  if (auto text = reading.atRest(frame, machine.displayMemory()))
                                    said[frame.number] = *text;
                                }});
  return said;
}

TEST(ScreenReading, ReadsTheMenuWholeThenTheEntryAGlideStopsAtAndItsDescription) {
  auto said = announced(tap(Key::Down, 150), 260);
  ASSERT_EQ(said.size(), 2u);
  const std::string& menu = said.begin()->second;
  EXPECT_LT(said.begin()->first, 150u);
  for (const char* line : {"main menu", "quorle - what are we?", "exit the nfo program",
                           "Generic information about the Quorle musicdisk."})
    EXPECT_NE(menu.find(line), std::string::npos) << line << " in\n" << menu;
  auto glide = std::next(said.begin());
  EXPECT_GE(glide->first, 150u + 16) << "nothing before the glide has ended";
  EXPECT_EQ(glide->second, "quorle - how are we structured?\nInformation about the structure of our group.\n");
}

TEST(ScreenReading, ReadsADocumentWholeOnceAndTheMenuAgainAfterIt) {
  auto said = announced(tap(Key::Enter, 150) + tap(Key::Down, 300) + tap(Key::Esc, 400), 560);
  ASSERT_EQ(said.size(), 3u) << "the menu, the document (its scroll read no more), the menu again";
  auto document = std::next(said.begin());
  EXPECT_GT(std::count(document->second.begin(), document->second.end(), '\n'), 25);
  EXPECT_NE(document->second.find("what are we?"), std::string::npos) << document->second;
  EXPECT_EQ(std::prev(said.end())->second, said.begin()->second);
}

}  // namespace
}  // namespace web
