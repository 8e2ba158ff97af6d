// The whole program on the stand-in PC, fed key events and single scan-code
// bytes at arbitrary frames. After every frame: the document view's velocity
// within -14..14 and its position within 0..the document's end limit, the
// selected entry within 8..13, and, whenever the menu waits for a key, the
// menu at rest: its colours in the DAC and the working palette, every fade
// accumulator at 0, the selected entry highlighted and described.
//
// The input is a run of two-byte commands: the first byte's top six bits are
// frames to wait before the command, its low two bits the command (wait the
// second byte's number of frames more, press key, release key, send the
// second byte as a scan code); the second byte is its argument.
#include <cstdint>
#include <cstring>
#include <vector>

#include "content/screens.h"
#include "display/palette.h"
#include "flow/main_sequence.h"
#include "flow/program.h"
#include "fuzz/check.h"
#include "machine/hardware.h"
#include "machine/machine.h"
#include "menu/menu.h"
#include "viewer/scroll_controller.h"

namespace {

constexpr uint64_t FRAME_LIMIT = 2000;
constexpr uint64_t FRAMES_AFTER_LAST_COMMAND = 120;

enum Command : uint8_t { WAIT, PRESS, RELEASE, SEND };

struct Event {
  uint64_t frame;
  Command command;
  uint8_t argument;
};

std::vector<Event> eventsOf(const uint8_t* data, size_t size, uint64_t& end) {
  std::vector<Event> events;
  uint64_t frame = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    frame += data[i] >> 2;
    auto command = Command(data[i] & 3);
    if (command == WAIT) {
      frame += data[i + 1];
    } else {
      events.push_back({frame, command, data[i + 1]});
    }
  }
  end = frame + FRAMES_AFTER_LAST_COMMAND;
  return events;
}

bool sameColour(const pc::Rgb6& dac, const uint8_t (&colour)[3]) {
  return dac.r == colour[0] && dac.g == colour[1] && dac.b == colour[2];
}

int16_t endLimit(int document) {
  return int16_t(std::max(0, screenTable.rowCount[document] * 16 - VIEW_SCAN_LINES));
}

class Checker : public pc::FrameListener {
 public:
  Checker(pc::Machine& machine, std::vector<Event> events, uint64_t end)
      : machine_(machine), events_(std::move(events)), end_(end) {}

  void deliver(uint64_t frame) {
    for (; next_ < events_.size() && events_[next_].frame <= frame; ++next_) {
      const Event& event = events_[next_];
      auto key = pc::Key(event.argument % pc::KEY_COUNT);
      switch (event.command) {
        case PRESS: machine_.pressKey(key); break;
        case RELEASE: machine_.releaseKey(key); break;
        case SEND: machine_.sendScanCode(event.argument); break;
        case WAIT: break;
      }
    }
  }

  void frameFinished(const pc::FrameRecord& record) override {
    checkView();
    checkSelection();
    bool waiting = machine_.waitingInKeyRead();
    if (waiting) checkMenuAtRest(record, waitingBefore_);
    waitingBefore_ = waiting;
    uint64_t frames = record.number + 1;
    // Nothing but input could change anything: the menu waits for a key, or
    // a document rests (or waits for a key's release) on port 60h.
    bool idle = next_ == events_.size() && machine_.waitingOnInput() && machine_.keyboardIdle();
    if (frames >= FRAME_LIMIT || frames >= end_ || idle) throw pc::HostStop{};
    deliver(frames);
  }

 private:
  // The view's state stays as the last view left it; a view that has ended
  // leaves quitRequested at 1 until the next one starts from zero. So with
  // quitRequested 0 the state is that of the selected entry's document.
  void checkView() {
    const ScrollState& s = scrollState;
    FUZZ_REQUIRE(s.velocity >= -MAX_VELOCITY && s.velocity <= MAX_VELOCITY, "velocity %d", s.velocity);
    if (!s.quitRequested && menuRow >= MENU_FIRST_ROW && menuRow < MENU_LAST_ROW) viewed_ = menuRow - 7;
    int16_t limit = viewed_ ? endLimit(viewed_) : 0;
    FUZZ_REQUIRE(s.position >= 0 && s.position <= limit, "position %d in document %d (end limit %d)", s.position,
                 viewed_, limit);
    FUZZ_REQUIRE(!(s.downHeld && s.upHeld), "both keys held");
  }

  void checkSelection() {
    if (menuRow != 0) menuRowSet_ = true;
    FUZZ_REQUIRE(!menuRowSet_ || (menuRow >= MENU_FIRST_ROW && menuRow <= MENU_LAST_ROW), "menuRow %d", menuRow);
  }

  // The menu waits in the key read: no glide, fade or document runs. With the
  // machine waiting at the frame's start as well, the whole frame showed it.
  void checkMenuAtRest(const pc::FrameRecord& record, bool wholeFrame) {
    FUZZ_REQUIRE(sameColour(machine_.dacEntry(4), MENU_COLOURS.entry4) &&
                     sameColour(machine_.dacEntry(5), MENU_COLOURS.entry5),
                 "DAC 4 and 5 not in the menu colours at frame %llu", (unsigned long long)record.number);
    if (wholeFrame) {
      FUZZ_REQUIRE(record.writes.empty(), "%zu DAC writes in frame %llu", record.writes.size(),
                   (unsigned long long)record.number);
      FUZZ_REQUIRE(sameColour(record.dac[4], MENU_COLOURS.entry4) && sameColour(record.dac[5], MENU_COLOURS.entry5),
                   "frame %llu began without the menu colours", (unsigned long long)record.number);
    }
    FUZZ_REQUIRE(machine_.graphicsRegister(hw::GRAPHICS_MISCELLANEOUS) == hw::GRAPHICS_MISC_TEXT_WINDOW,
                 "the menu waits outside the text window");
    for (int entry = 0; entry < PALETTE_ENTRIES; ++entry) {
      pc::Rgb6 dac = machine_.dacEntry(uint8_t(entry));
      FUZZ_REQUIRE(workingPalette.red[entry] == referencePalette.red[entry] &&
                       workingPalette.green[entry] == referencePalette.green[entry] &&
                       workingPalette.blue[entry] == referencePalette.blue[entry],
                   "working palette entry %d is not faded in", entry);
      FUZZ_REQUIRE(dac.r == workingPalette.red[entry] && dac.g == workingPalette.green[entry] &&
                       dac.b == workingPalette.blue[entry],
                   "DAC entry %d differs from the working palette", entry);
      FUZZ_REQUIRE(fadeAccumulators.red[entry] == 0 && fadeAccumulators.green[entry] == 0 &&
                       fadeAccumulators.blue[entry] == 0,
                   "fade accumulators of entry %d are not 0", entry);
    }
    const uint8_t* memory = machine_.displayMemory();
    for (int column = FIELD_FIRST_COLUMN; column <= FIELD_LAST_COLUMN; ++column) {
      uint8_t attribute = memory[(menuRow - 1) * 160 + column * 2 + 1];
      FUZZ_REQUIRE(attribute == ATTR_SELECTED, "entry %d, column %d in attribute %02Xh", menuRow, column, attribute);
    }
    const char* description = menuDescriptions + (menuRow - MENU_FIRST_ROW) * MENU_DESCRIPTION_LENGTH;
    for (int column = 0; column < MENU_DESCRIPTION_LENGTH; ++column) {
      FUZZ_REQUIRE(memory[DESCRIPTION_ROW * 160 + column * 2] == uint8_t(description[column]),
                   "description of entry %d wrong in column %d", menuRow, column);
    }
  }

  pc::Machine& machine_;
  std::vector<Event> events_;
  uint64_t end_;
  size_t next_ = 0;
  int viewed_ = 0;
  bool menuRowSet_ = false;
  bool waitingBefore_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint64_t end = 0;
  std::vector<Event> events = eventsOf(data, size, end);
  pc::Machine machine;
  Checker checker(machine, std::move(events), end);
  machine.boot("QUORVIEW");
  machine.setStandardOutput([](char) {});
  machine.setStandardError([](char) {});
  machine.setFrameListener(&checker);
  checker.deliver(0);
  try {
    int status = runProgram(machine, {});
    FUZZ_REQUIRE(status == 0, "the program ended with status %d", status);
  } catch (const pc::HostStop&) {
  }
  machine.setFrameListener(nullptr);
  return 0;
}
