// The VGA in text mode 3, a chip of the board, in three parts: its registers
// and display memory as the program wrote them through its ports and the
// memory map (registers.cpp); what its CRTC and attribute controller latched
// for each frame; and what it shows: each displayed line scanned out, as the
// beam passes it, into the picture (ScanOut, scanout.h) and into the account
// of the shown screen (ShownScreenAccount, shown_screen.h), which make the
// frame's record. The board tells it the time of each change and schedules
// its two events, the start address latched at the retrace and the frame's
// end.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/bus.h"
#include "machine/hardware.h"
#include "machine/vga/frame.h"
#include "machine/vga/scanout.h"
#include "machine/vga/shown_screen.h"
#include "machine/vga/vga_state.h"

namespace pc {

// What a read of a port or an address gives where no device answers.
constexpr uint8_t NOTHING_DECODED = 0xFF;

// Where in a frame the vertical retrace begins, how long it lasts, and where
// the displayed lines end.
constexpr uint64_t RETRACE_START_DOT = uint64_t(hw::RETRACE_FIRST_LINE) * hw::DOTS_PER_LINE;
constexpr uint64_t RETRACE_DOTS = uint64_t(hw::RETRACE_END_LINE - hw::RETRACE_FIRST_LINE) * hw::DOTS_PER_LINE;
constexpr uint64_t DISPLAY_END_DOT = uint64_t(hw::DISPLAYED_LINES) * hw::DOTS_PER_LINE;

class Vga {
 public:
  Vga() = default;
  // A VGA just powered up in the memory of `old`, cleared: clearing memory
  // in use is cheaper than taking fresh pages from the system.
  struct InMemoryOf {
    Vga& old;
  };
  explicit Vga(InMemoryOf reused);

  // ---- the CPU's side: ports and memory, each access at `now` ----
  // A port of the VGA's read or written: NOTHING_DECODED from one that is
  // none of its.
  uint8_t read(uint16_t port);
  void write(uint16_t port, uint8_t value, uint64_t now);
  // A CRTC register written without its index register changing, as the
  // BIOS's own code does.
  void setCrtc(uint8_t index, uint8_t value, uint64_t now);
  // What a read of Input Status 1 does besides: the next write to port 3C0h
  // is an index.
  void resetAttributeFlipFlop() { registers_.attributeExpectsData = false; }
  // Display memory, as the graphics controller's memory map decodes an
  // address of A0000h..BFFFFh: NOTHING_DECODED, or no write, outside it.
  uint8_t readMemory(uint32_t address);
  void writeMemory(uint32_t address, uint8_t value, uint64_t now);

  // Input Status 1 at `now`, within the frame on display. Branch-free: a
  // polling loop reads it tens of thousands of times a frame.
  uint8_t inputStatus(uint64_t now) const {
    uint32_t dot = uint32_t(now - frameStart_);  // within the frame, so it fits
    bool retrace = dot - uint32_t(RETRACE_START_DOT) < uint32_t(RETRACE_DOTS);
    bool disabled = (dot >= uint32_t(DISPLAY_END_DOT)) | (dot % hw::DOTS_PER_LINE >= hw::DISPLAYED_DOTS);
    return uint8_t(retrace * hw::STATUS_VERTICAL_RETRACE | disabled * hw::STATUS_DISPLAY_DISABLED);
  }
  // When the status bits can next change after `now`: they change only where
  // a displayed line's pixels end and where a line begins (the end of the
  // displayed lines and the edges of the retrace are line starts too), and
  // not at all from the end of the displayed lines to the retrace, nor from
  // its end to the frame's end.
  uint64_t statusChangesAt(uint64_t now) const {
    uint32_t dot = uint32_t(now - frameStart_);
    uint32_t line = dot / hw::DOTS_PER_LINE, lineStart = line * hw::DOTS_PER_LINE;
    uint32_t next;
    if (line < hw::DISPLAYED_LINES) {
      next = dot - lineStart < hw::DISPLAYED_DOTS ? lineStart + hw::DISPLAYED_DOTS : lineStart + hw::DOTS_PER_LINE;
    } else if (line < hw::RETRACE_FIRST_LINE) {
      next = uint32_t(RETRACE_START_DOT);
    } else if (line < hw::RETRACE_END_LINE) {
      next = uint32_t(RETRACE_START_DOT + RETRACE_DOTS);
    } else {
      next = uint32_t(hw::DOTS_PER_FRAME);
    }
    return frameStart_ + next;
  }

  // ---- the board's side: the frames ----
  uint64_t frameNumber() const { return frameNumber_; }  // the frame on display
  uint64_t frameEnd() const { return frameStart_ + hw::DOTS_PER_FRAME; }
  uint64_t retraceLatchAt() const { return retraceLatchAt_; }  // NEVER once latched this frame
  void latchAtRetrace();  // at retraceLatchAt(): the start address for the next frame
  // At the frame's end: the rest of its picture drawn (if wanted), its account
  // finished, its record made the last, and the next frame begun.
  void finishFrame();
  // The frames counted again from 0, the next one beginning now at 0.
  void restartFrames();
  // Nothing more of the frame on display is drawn: its picture's lines stay
  // as the frame before left them (while the machine powers up and DOS
  // starts the program).
  void skipRestOfFrame() { scanOut_.skipRestOfFrame(); }

  // ---- what it shows ----
  bool picturesWanted() const { return scanOut_.picturesWanted(); }
  void setPicturesWanted(bool wanted) { scanOut_.setPicturesWanted(wanted); }
  const FrameRecord& lastFrame() const { return last_; }
  // The picture as drawn up to the beam.
  const Picture& picture() { return scanOut_.picture(view()); }

  // ---- inspection ----
  const VgaRegisters& registers() const { return registers_; }
  const uint8_t* displayMemory() const { return memory_.data(); }

 private:
  VgaView view() { return {registers_, memory_.data(), latches_, frameStart_, frameNumber_, textColours_}; }
  // Called before every change that can reach a displayed line: the lines
  // the beam has passed are recorded and accounted for as they were.
  void beforeChange(uint64_t now, Change change) {
    VgaView vga = view();
    scanOut_.beforeChange(vga, now, change);
    account_.beforeChange(vga, now, current_);
  }
  void setGraphics(uint8_t index, uint8_t value, uint64_t now);
  void setSequencer(uint8_t value, uint64_t now);
  void setAttribute(uint8_t index, uint8_t value, uint64_t now);
  void setPelMask(uint8_t value, uint64_t now);
  void writeAttributePort(uint8_t value, uint64_t now);
  void writeDacData(uint8_t value, uint64_t now);
  void commitDac(uint8_t entry, Rgb6 value, uint64_t now);
  uint8_t readDacData();
  uint8_t* videoByte(uint32_t address);
  void beginFrame();

  // ---- what the program wrote ----
  VgaRegisters registers_;
  std::vector<uint8_t> memory_ = std::vector<uint8_t>(hw::DISPLAY_MEMORY_BYTES);
  TextColours textColours_;  // worked out from the registers

  // ---- what the hardware latched: the frames' timing and the latches ----
  uint64_t frameStart_ = 0;  // when the frame on display began
  uint64_t frameNumber_ = 0;
  uint64_t retraceLatchAt_ = 0;
  FrameLatches latches_;

  // ---- what it shows ----
  FrameRecord current_;  // being made for the frame on display
  FrameRecord last_;
  ScanOut scanOut_;
  ShownScreenAccount account_;
};

}  // namespace pc
