// Reads of Input Status 1 as a polling loop makes them, tens of thousands a
// frame, with key bytes arriving, frames ending and attribute writes in
// between: every read gives the bits the beam's place calls for at the
// read's own clock. Port 60h polled the same way shows each byte as it
// arrives. And loads and stores below the video memory are the RAM's.
#include <gtest/gtest.h>

#include <vector>

#include "machine/hardware.h"
#include "machine/keys.h"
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
// before it was taken.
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
