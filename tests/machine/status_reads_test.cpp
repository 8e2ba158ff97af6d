// Reads of Input Status 1 as a polling loop makes them, tens of thousands a
// frame, with key bytes arriving, frames ending and attribute writes in
// between: every read gives the bits the beam's place calls for at the
// read's own clock. Port 60h polled the same way shows each byte as it
// arrives. And loads and stores below the video memory are the RAM's.
#include <gtest/gtest.h>

#include <vector>

#include "machine/hardware.h"
#include "machine/keyboard/keys.h"
#include "machine/machine.h"

namespace {

uint8_t expectedStatus(uint64_t clock) {
  uint64_t dot = clock % hw::DOTS_PER_FRAME;
  uint64_t line = dot / hw::DOTS_PER_LINE;
  bool retrace = line >= hw::RETRACE_FIRST_LINE && line < hw::RETRACE_END_LINE;
  bool disabled = line >= hw::DISPLAYED_LINES || dot % hw::DOTS_PER_LINE >= hw::DISPLAYED_DOTS;
  return uint8_t((retrace ? hw::STATUS_VERTICAL_RETRACE : 0) | (disabled ? hw::STATUS_DISPLAY_DISABLED : 0));
}

TEST(StatusReads, EveryReadShowsTheBeamAtItsOwnClock) {
  pc::Machine machine;
  machine.boot("QUORVIEW");
  unsigned reads = 0, mismatches = 0;
  for (unsigned frame = 0; frame < 3; ++frame) {
    uint64_t end = (machine.frameNumber() + 1) * hw::DOTS_PER_FRAME;
    while (machine.clock() < end) {
      if (reads % 5000 == 0) machine.pressKey(pc::Key::A);
      if (reads % 5000 == 2500) machine.releaseKey(pc::Key::A);
      if (reads % 777 == 0) machine.out(hw::VGA_ATTRIBUTE_INDEX_DATA, 0x20 | hw::ATTRIBUTE_HORIZONTAL_PANNING);
      if (reads % 1234 == 0) machine.in(hw::KEYBOARD_DATA);
      uint8_t status = machine.in(hw::VGA_INPUT_STATUS_1);
      mismatches += status != expectedStatus(machine.clock());
      ++reads;
    }
  }
  EXPECT_GT(reads, 3 * hw::DOTS_PER_FRAME / hw::DOTS_PER_PORT_ACCESS / 2);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(machine.attributeRegister(hw::ATTRIBUTE_HORIZONTAL_PANNING), hw::PANNING_NONE_9_DOT)
      << "every index write was followed by a status read, never taken as data";
}

// The document view's loop: port 60h read as fast as it goes, while the
// keyboard's bytes arrive. Each byte is seen by the first read after it
// arrives: the first at once, every further one a byte spacing after the one
// before it was read.
TEST(StatusReads, PortSixtyPolledShowsEachByteAsItArrives) {
  pc::Machine machine;
  machine.boot("QUORVIEW");
  machine.disableInterrupts();
  struct Sighting {
    uint8_t byte;
    uint64_t clock;
  };
  std::vector<Sighting> seen;
  uint64_t pressed = 0;
  for (unsigned read = 0; read < 3 * hw::DOTS_PER_FRAME / hw::DOTS_PER_PORT_ACCESS; ++read) {
    if (read == 1000) {
      machine.pressKey(pc::Key::Up);  // E0h 48h, then E0h C8h and 01h
      machine.releaseKey(pc::Key::Up);
      machine.pressKey(pc::Key::Esc);
      pressed = machine.clock();
    }
    uint8_t byte = machine.in(hw::KEYBOARD_DATA);
    if (seen.empty() || seen.back().byte != byte) seen.push_back({byte, machine.clock()});
  }
  std::vector<uint8_t> bytes;
  for (const Sighting& s : seen) bytes.push_back(s.byte);
  ASSERT_EQ(bytes, (std::vector<uint8_t>{0x00, 0xE0, 0x48, 0xE0, 0xC8, 0x01}));
  EXPECT_EQ(seen[1].clock, pressed + hw::DOTS_PER_PORT_ACCESS);
  for (size_t i = 2; i < seen.size(); ++i) {
    uint64_t due = seen[i - 1].clock + hw::KEYBOARD_BYTE_SPACING_DOTS;
    EXPECT_GE(seen[i].clock, due) << i;
    EXPECT_LT(seen[i].clock, due + hw::DOTS_PER_PORT_ACCESS) << i;
  }
}

// A wait polled through pollIn passes the reads that find the status steady
// at once: it must end on the read a loop of in() ends on, with the same byte,
// the same frames heard and the attribute flip-flop as that loop leaves it,
// from any place of the beam.
TEST(StatusReads, APollEndsOnTheReadALoopOfReadsEndsOn) {
  struct Wait {
    const char* name;
    uint8_t mask, want;
  };
  const Wait waits[] = {
      {"retrace begins", hw::STATUS_VERTICAL_RETRACE, hw::STATUS_VERTICAL_RETRACE},
      {"retrace ends", hw::STATUS_VERTICAL_RETRACE, 0},
      {"a line ends", hw::STATUS_DISPLAY_DISABLED, hw::STATUS_DISPLAY_DISABLED},
      {"a line begins", hw::STATUS_DISPLAY_DISABLED, 0},
      {"both at once", hw::STATUS_VERTICAL_RETRACE | hw::STATUS_DISPLAY_DISABLED,
       hw::STATUS_VERTICAL_RETRACE | hw::STATUS_DISPLAY_DISABLED},
  };
  struct FrameCount : pc::FrameListener {
    uint64_t frames = 0;
    void frameFinished(const pc::FrameRecord&) override { ++frames; }
  };
  pc::Machine looped, polled;
  FrameCount loopedFrames, polledFrames;
  looped.boot("QUORVIEW");
  polled.boot("QUORVIEW");
  looped.setFrameListener(&loopedFrames);
  polled.setFrameListener(&polledFrames);
  for (unsigned round = 0; round < 300; ++round) {
    const Wait& wait = waits[round % std::size(waits)];
    // Start the next wait some odd way into a line, with the flip-flop
    // expecting data.
    for (pc::Machine* machine : {&looped, &polled}) {
      for (unsigned i = 0; i < round % 37; ++i) machine->in(hw::KEYBOARD_STATUS);
      machine->out(hw::VGA_ATTRIBUTE_INDEX_DATA, 0x20 | hw::ATTRIBUTE_HORIZONTAL_PANNING);
    }
    uint8_t last;
    do last = looped.in(hw::VGA_INPUT_STATUS_1);
    while ((last & wait.mask) != wait.want);
    uint8_t polledLast = polled.pollIn(hw::VGA_INPUT_STATUS_1, wait.mask, wait.want);
    ASSERT_EQ(polledLast, last) << wait.name << ", round " << round;
    ASSERT_EQ(polled.clock(), looped.clock()) << wait.name << ", round " << round;
    ASSERT_EQ(polledFrames.frames, loopedFrames.frames) << wait.name << ", round " << round;
    for (pc::Machine* machine : {&looped, &polled}) machine->out(hw::VGA_ATTRIBUTE_INDEX_DATA, 0x20);
    ASSERT_EQ(polled.attributeRegister(hw::ATTRIBUTE_HORIZONTAL_PANNING),
              looped.attributeRegister(hw::ATTRIBUTE_HORIZONTAL_PANNING));
  }
  EXPECT_GT(loopedFrames.frames, 3u);
}

// A wait through pollInWhile passes the reads that would give the byte it
// waits to see change at once: it must end on the read a loop of in() ends
// on, with the same byte, the BIOS's keyboard data as that loop leaves them,
// the same frames heard at the same clocks, from any place of the beam and
// with keys pressed, repeated, released and sent at boundaries and between
// waits, interrupts on and off. The program waits on input at every boundary
// met on the way.
class TwoRuns : public ::testing::Test {
 protected:
  static constexpr pc::Key KEYS[] = {pc::Key::Down, pc::Key::Up,     pc::Key::Esc,
                                     pc::Key::LShift, pc::Key::A, pc::Key::KpEnter};

  struct Run : pc::FrameListener {
    pc::Machine machine;
    struct Heard {
      uint64_t frame, clock;
      bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
    std::vector<bool> waitingHeard;
    // A host's keys at boundaries, the same for both runs: a key pressed on
    // every seventh boundary and released two boundaries later, held long
    // enough now and then to repeat.
    void frameFinished(const pc::FrameRecord& record) override {
      heard.push_back({record.number, machine.clock()});
      waitingHeard.push_back(machine.waitingOnInput());
      uint64_t boundary = record.number + 1;
      pc::Key key = KEYS[boundary / 7 % std::size(KEYS)];
      uint64_t hold = boundary / 7 % 5 == 4 ? 40 : 2;
      if (boundary % 7 == 3) machine.pressKey(key);
      if (boundary % 7 == (3 + hold) % 7 && boundary >= hold) machine.releaseKey(KEYS[(boundary - hold) / 7 % std::size(KEYS)]);
    }
  };

  void SetUp() override {
    for (Run* run : {&looped, &polled}) {
      run->machine.boot("QUORVIEW");
      run->machine.setFrameListener(run);
    }
  }

  std::vector<uint8_t> keyboardData(const pc::Machine& machine) {
    std::vector<uint8_t> bytes;
    for (uint16_t offset = hw::BDA_KEYBOARD_FLAGS; offset < hw::BDA_KEYBOARD_BUFFER_END; ++offset)
      bytes.push_back(machine.biosDataByte(offset));
    bytes.push_back(machine.keyboardDataPort());
    return bytes;
  }

  Run looped, polled;
};

TEST_F(TwoRuns, AWaitForAnotherByteEndsOnTheReadALoopOfReadsEndsOn) {
  constexpr unsigned READ_LIMIT = 40 * hw::DOTS_PER_FRAME / hw::DOTS_PER_PORT_ACCESS;
  unsigned waitsOverBoundaries = 0;
  for (unsigned round = 0; round < 800; ++round) {
    bool statusWait = round % 5 == 4;
    uint16_t port = statusWait ? hw::VGA_INPUT_STATUS_1 : hw::KEYBOARD_DATA;
    for (Run* run : {&looped, &polled}) {
      pc::Machine& m = run->machine;
      for (unsigned i = 0; i < round * 37 % 101; ++i) m.in(hw::KEYBOARD_STATUS);
      round % 3 == 0 ? m.enableInterrupts() : m.disableInterrupts();
      pc::Key key = TwoRuns::KEYS[round % std::size(TwoRuns::KEYS)];
      switch (round % 8) {
        case 0: m.pressKey(key); break;
        case 1: m.releaseKey(TwoRuns::KEYS[(round - 1) % std::size(TwoRuns::KEYS)]); break;
        case 2: m.sendScanCode(m.keyboardDataPort()); break;  // the byte shown, once more
        case 3: m.sendScanCode(hw::SCAN_EXTENDED_PREFIX); break;
        default: break;
      }
      if (statusWait && round % 2) m.out(hw::VGA_ATTRIBUTE_INDEX_DATA, 0x20 | hw::ATTRIBUTE_HORIZONTAL_PANNING);
    }
    uint8_t shown = looped.machine.in(port);
    ASSERT_EQ(polled.machine.in(port), shown) << "round " << round;
    if (round % 7 == 6) shown ^= 0x80;  // waiting for a byte to change that is not the one shown
    size_t heardBefore = polled.heard.size();
    uint8_t last = shown;
    for (unsigned reads = 0; last == shown; ++reads) {
      ASSERT_LT(reads, READ_LIMIT) << "round " << round << ": the port never changed";
      last = looped.machine.in(port);
    }
    uint8_t polledLast = polled.machine.pollInWhile(port, shown);
    ASSERT_EQ(polledLast, last) << "round " << round;
    ASSERT_EQ(polled.machine.clock(), looped.machine.clock()) << "round " << round;
    ASSERT_EQ(polled.heard, looped.heard) << "round " << round;
    ASSERT_EQ(keyboardData(polled.machine), keyboardData(looped.machine)) << "round " << round;
    ASSERT_FALSE(polled.machine.waitingOnInput()) << "round " << round;
    for (size_t i = heardBefore; i < polled.waitingHeard.size(); ++i)
      ASSERT_EQ(polled.waitingHeard[i], !statusWait) << "round " << round << ", boundary " << polled.heard[i].frame;
    waitsOverBoundaries += !statusWait && polled.heard.size() > heardBefore;
  }
  for (Run* run : {&looped, &polled}) run->machine.out(hw::VGA_ATTRIBUTE_INDEX_DATA, 0x20);
  EXPECT_EQ(polled.machine.attributeRegister(hw::ATTRIBUTE_HORIZONTAL_PANNING),
            looped.machine.attributeRegister(hw::ATTRIBUTE_HORIZONTAL_PANNING));
  EXPECT_GT(waitsOverBoundaries, 50u) << "waits of port 60h that run over frame boundaries";
}

TEST(StatusReads, RebootingStartsTheBeamAtFrameZeroAgain) {
  pc::Machine machine;
  machine.boot("QUORVIEW");
  for (unsigned i = 0; i < 20000; ++i) machine.in(hw::VGA_INPUT_STATUS_1);
  machine.boot("QUORVIEW");
  EXPECT_EQ(machine.in(hw::VGA_INPUT_STATUS_1), expectedStatus(machine.clock()));
  EXPECT_LT(machine.clock(), hw::DOTS_PER_LINE);
}

TEST(MemoryAccess, BelowTheVideoMemoryAndAboveItIsRam) {
  pc::Machine machine;
  machine.boot("QUORVIEW");
  machine.write(hw::SEGMENT_BIOS_DATA, hw::BDA_KEYBOARD_TAIL, 0x2C);
  EXPECT_EQ(machine.biosDataByte(hw::BDA_KEYBOARD_TAIL), 0x2C);
  EXPECT_EQ(machine.read(0x0000, hw::SEGMENT_BIOS_DATA * 16 + hw::BDA_KEYBOARD_TAIL), 0x2C);
  machine.write(0x9FFF, 0x000F, 0x11);
  machine.write(0xC000, 0x0000, 0x22);
  machine.write(0xFFFF, 0x0010, 0x33);  // wraps to 0000:0000
  EXPECT_EQ(machine.read(0x9000, 0xFFFF), 0x11);
  EXPECT_EQ(machine.read(0xC000, 0x0000), 0x22);
  EXPECT_EQ(machine.read(0x0000, 0x0000), 0x33);
  machine.write(hw::SEGMENT_TEXT_MEMORY, 0, 'Q');
  EXPECT_EQ(machine.displayMemory()[0], 'Q');
}

}  // namespace
