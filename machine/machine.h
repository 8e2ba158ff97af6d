// The stand-in PC: a virtual clock, a VGA in mode 3, a keyboard with its
// controller, the BIOS and DOS services the program calls, and the interrupt
// flag. The program reaches it only through display/access.h; a host owns it,
// starts the program on it and is called back once per emulated frame.
//
// Time is a count of VGA dot clocks. Only I/O costs time: every port access
// advances the clock by hw::DOTS_PER_PORT_ACCESS and then takes effect (a read
// returns the state at the new clock value). Memory accesses and computation
// cost nothing. Crossing a frame boundary finishes that frame: the rest of its
// picture is drawn (when pictures are wanted), its account of what it showed
// completed (always), a FrameRecord is handed to the listener, and the
// listener may feed the keyboard or throw HostStop.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/bus.h"
#include "machine/hardware.h"
#include "machine/keyboard/keys.h"
#include "machine/profile.h"

namespace pc {

struct Rgb6 {  // a DAC entry: 6-bit components
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb6&) const = default;
};

// A DAC entry changed while a frame was displayed: `line` is the first
// displayed line (1..399) that shows the new value.
struct DacWrite {
  uint16_t line;
  uint8_t entry;
  Rgb6 value;
};

struct CursorState {
  uint8_t row, column;       // cursor location (CRTC 0Eh/0Fh) as row and column of 80
  uint8_t startRegister;     // raw CRTC 0Ah (bit 5: no cursor)
  uint8_t endRegister;       // raw CRTC 0Bh
};

// The picture's pixels top to bottom in two parts, each contiguous in memory:
// the rows of `upper`, then those of `lower` (empty while the picture is in
// one piece).
struct PictureParts {
  std::span<const uint32_t> upper, lower;
};

// 720x400 pixels, 0x00RRGGBB. Its rows are kept as a ring of lines: the
// displayed row y is the ring's line (top + y) mod 400, so that when the
// picture scrolls, the rows it shows again keep their pixels where they are
// and only the lines that show something new are drawn. Read it a row at a
// time with row(y), or whole with parts().
class Picture {
 public:
  static constexpr unsigned WIDTH = 720, HEIGHT = 400;

  const uint32_t* row(unsigned y) const { return &lines_[size_t(ringLine(y)) * WIDTH]; }
  uint32_t* row(unsigned y) { return &lines_[size_t(ringLine(y)) * WIDTH]; }
  // The ring's line that holds displayed row y.
  unsigned ringLine(unsigned y) const { return (top_ + y) % HEIGHT; }
  // How many rows from row y on lie one after another in memory.
  unsigned rowsInOneRun(unsigned y) const { return HEIGHT - std::max(y, ringLine(y)); }
  PictureParts parts() const {
    std::span<const uint32_t> lines(lines_);
    return {lines.subspan(size_t(top_) * WIDTH), lines.first(size_t(top_) * WIDTH)};
  }
  // The same pixels in the same rows, wherever the ring keeps them.
  bool showsTheSame(const Picture& other) const;

  // Turns the ring: row y shows what row y + rows showed (rows < 0: what
  // row y - |rows| showed), the rows that come into view what left it.
  void scroll(int rows) { top_ = unsigned((int64_t(top_) + rows % int(HEIGHT) + HEIGHT) % HEIGHT); }
  // Every pixel black, the ring back where it began.
  void clear() {
    std::fill(lines_.begin(), lines_.end(), 0);
    top_ = 0;
  }

  // For each displayed row, a count that goes up whenever the row may show
  // other pixels (it was drawn again, or the picture scrolled under it):
  // whoever shows the picture redoes only the rows whose count changed since
  // it last looked.
  std::vector<uint64_t> lineChanges = std::vector<uint64_t>(HEIGHT);

 private:
  std::vector<uint32_t> lines_ = std::vector<uint32_t>(WIDTH * HEIGHT);
  unsigned top_ = 0;  // the ring's line that holds row 0
};

// What one displayed text row showed: the 16 scan lines from line 16 x row
// down. Its cells are those the beam fetched at its middle scan line; the
// colours are what the 16 attribute colours showed there and, averaged,
// over all 16 of its lines (they differ where the DAC changed within the
// row, as under the edges of a raster band). While the palette is cut off or
// the screen is off every colour is the one the line showed.
struct ShownRow {
  std::array<uint8_t, 2 * hw::SCREEN_COLUMNS> cells{};  // character, attribute of each column
  std::array<uint32_t, 16> colours{};         // 0xRRGGBB of each attribute colour, at the middle line
  std::array<uint32_t, 16> blendedColours{};  // ... averaged over the row's lines, rounded
  uint8_t backgroundMask = 0x0F;  // the attribute bits that choose the background (07h while blinking is on)
  uint8_t blinkingBit = 0;        // the attribute bit that hides the foreground in this blink phase
};

// A displayed cell, as the account gives it.
struct ShownCell {
  uint8_t character, attribute;
  uint32_t foreground, background;                // at the row's middle line; equal while blinked off
  uint32_t blendedForeground, blendedBackground;  // averaged over the row's lines
};

struct ShownCursor {
  uint16_t location = 0;                     // CRTC 0Eh/0Fh, as in force when the beam drew its row
  uint8_t startRegister = 0, endRegister = 0;  // raw CRTC 0Ah/0Bh, likewise
  bool onScreen = false;           // a displayed row fetched its cell at its middle line
  uint8_t row = 0, column = 0;     // that row and column, when on screen
  bool shaped = false;             // not switched off, and its lines fall within the cell
  bool lit = false;                // on screen, shaped, and in the blink phase that shows it
};

// What a frame showed, as the beam scanned it out: made whether pictures are
// wanted or not.
struct ShownScreen {
  std::array<ShownRow, hw::SCREEN_ROWS> rows{};
  ShownCursor cursor;
  bool cursorBlinkOn = true;     // the cursor blink's phase: lit
  bool attributeBlinkOn = true;  // the attribute blink's phase: blinking characters shown
  // The first later frame that can look different unless the CPU writes to
  // the display again: the next frame when something changed during this one
  // (or is latched for the next), else the next turn of a blink that shows
  // (the cursor's, or the characters' where one blinks), else NEVER_CHANGES.
  uint64_t nextChange = 0;
  static constexpr uint64_t NEVER_CHANGES = ~uint64_t(0);

  ShownCell cell(unsigned row, unsigned column) const {
    const ShownRow& shown = rows[row];
    uint8_t character = shown.cells[2 * column], attribute = shown.cells[2 * column + 1];
    unsigned background = (attribute >> 4) & shown.backgroundMask;
    unsigned foreground = attribute & shown.blinkingBit ? background : attribute & 0x0Fu;
    return {character, attribute, shown.colours[foreground], shown.colours[background],
            shown.blendedColours[foreground], shown.blendedColours[background]};
  }
};

// What one frame was scanned out with.
struct FrameRecord {
  uint64_t number = 0;
  uint16_t mapSegment = 0xB800;     // 0xA000 or 0xB800, as decoded at line 0
  uint16_t startAddress = 0;        // latched at the previous retrace start
  uint8_t presetRowScan = 0;        // latched at line 0
  uint8_t panning = 8;              // latched at line 0
  CursorState cursor{};             // as in force when the beam drew the cursor's row (ShownCursor)
  std::array<Rgb6, 256> dac{};      // DAC as in force at line 0
  std::vector<DacWrite> writes;     // changes shown from lines 1..399, in order
  const Picture* picture = nullptr; // the finished picture, when pictures are wanted
  ShownScreen screen;               // what it showed, cell by cell
};

// Thrown by a listener to stop the program at once (window closed, script done).
// Not a std::exception: the program's runtime must never swallow it.
struct HostStop {};

class FrameListener {
 public:
  virtual ~FrameListener() = default;
  // Called at every frame boundary, after frame `record.number` has ended.
  virtual void frameFinished(const FrameRecord& record) = 0;
};

class Machine {
 public:
  explicit Machine(const MachineProfile& profile = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Start state: mode 3, a DOS prompt on the screen with `commandLine` typed
  // after it and the cursor on the line below, interrupts enabled, clock at the
  // first dot of frame 0.
  void boot(std::string_view commandLine);

  // ---- the CPU's side (used by display/access.cpp only) ----
  uint8_t in(uint16_t port);  // inline below: a quick path for polled ports that have not changed
  // Reads `port` again and again until the bits of `mask` read as `want`, and
  // returns the byte read last: exactly what a loop of in() does, to the read
  // and to the dot, with the reads that would find the status unchanged
  // skipped in one step.
  uint8_t pollIn(uint16_t port, uint8_t mask, uint8_t want);  // inline below
  // Reads `port` again and again while it reads `value`, and returns the
  // first other byte: exactly what a loop of in() does, to the read and to
  // the dot, with the reads that would find port 60h or the status unchanged
  // skipped in one step. While it polls port 60h, the program waits on input.
  uint8_t pollInWhile(uint16_t port, uint8_t value);
  void out(uint16_t port, uint8_t value);
  void outWord(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1, one access
  uint8_t read(uint16_t segment, uint16_t offset);                // inline below
  void write(uint16_t segment, uint16_t offset, uint8_t value);    // inline below
  void disableInterrupts();
  void enableInterrupts();
  bool interruptsEnabled() const;
  void interrupt(uint8_t number, Registers& regs);  // INT 10h, 21h, 2Fh; others do nothing
  // DOS exit (INT 21h AH=4Ch) records the status here; the caller unwinds itself.
  std::optional<int> exitStatus() const;

  // ---- the host's side ----
  void setFrameListener(FrameListener* listener);
  void setPicturesWanted(bool wanted);  // off: no pixel is drawn (trace-only runs)
  // Receives every byte the program writes to standard output (DOS console
  // output), which also appears on the screen.
  void setStandardOutput(std::function<void(char)> sink);
  // Receives what the program writes to DOS handle 2 (INT 21h AH=40h, BX=2).
  void setStandardError(std::function<void(char)> sink);
  void pressKey(Key key);    // the keyboard sends the make code(s); typematic repeat follows while held
  void releaseKey(Key key);  // the break code(s); ends that key's repeat
  // The keyboard sends one byte as it stands, whatever it means: bytes no key
  // of the Key set makes, a prefix on its own, a break without its make.
  void sendScanCode(uint8_t byte);
  void runToFrameEnd();      // let time pass to the next frame boundary (after the program ended)
  // Prints the DOS prompt at the cursor, as COMMAND.COM does after a program ends.
  void showDosPrompt();

  uint64_t clock() const;        // dot clocks since boot
  uint64_t frameNumber() const;  // the frame now being displayed
  bool waitingForKey() const;    // inside the DOS key read with an empty buffer
  // The program waits for a key: in the DOS key read with an empty buffer,
  // or polling port 60h for another byte than it shows (pollInWhile). With
  // the keyboard idle as well, nothing but input can change what it does.
  bool waitingOnInput() const;
  // No byte on its way to port 60h or there untaken, and no key repeating: the
  // keyboard will send nothing more unless a key is pressed or released.
  bool keyboardIdle() const;
  const FrameRecord& lastFrame() const;
  const Picture& picture() const;  // as drawn so far

  // Inspection for tests and hosts.
  const uint8_t* displayMemory() const;   // 64 KiB: cell k at bytes 2k, 2k+1
  uint8_t crtcRegister(uint8_t index) const;
  uint8_t graphicsRegister(uint8_t index) const;
  uint8_t attributeRegister(uint8_t index) const;
  Rgb6 dacEntry(uint8_t entry) const;
  uint8_t biosDataByte(uint16_t offset) const;
  uint8_t keyboardDataPort() const;      // what port 60h shows, without a read

  struct Impl;

  // What the CPU's most frequent accesses need, where the inline paths below
  // reach it. A program polls Input Status 1 tens of thousands of times a
  // frame: until `steadyUntil` the status bits stay as they are, no event of
  // the machine falls due and the attribute flip-flop is already reset, so
  // such a read only passes its dots. Likewise port 60h until `dataPortUntil`:
  // no byte arrives and the one shown has been read. Below the video memory
  // a store or a load is the RAM's.
  struct HotState {
    uint64_t clock = 0;
    uint64_t steadyUntil = 0;    // 0: the next status read goes through the full port model
    uint64_t dataPortUntil = 0;  // 0: the next read of port 60h goes through the full port model
    uint8_t status = 0;
    uint8_t dataPort = 0;
    uint8_t* ramBase = nullptr;  // the 1 MiB of the address space
  };
  static constexpr uint32_t VIDEO_MEMORY_FIRST_BYTE = 0xA0000;
  static constexpr uint32_t ADDRESS_MASK = 0xFFFFF;

 private:
  uint8_t slowIn(uint16_t port);
  uint8_t slowRead(uint32_t address);
  void slowWrite(uint32_t address, uint8_t value);

  std::unique_ptr<Impl> impl_;
  HotState* hot_;  // impl_'s own
};

inline uint8_t Machine::in(uint16_t port) {
  HotState& hot = *hot_;
  uint64_t next = hot.clock + hw::DOTS_PER_PORT_ACCESS;
  if (port == hw::VGA_INPUT_STATUS_1 && next < hot.steadyUntil) [[likely]] {
    hot.clock = next;
    return hot.status;
  }
  if (port == hw::KEYBOARD_DATA && next < hot.dataPortUntil) {
    hot.clock = next;
    return hot.dataPort;
  }
  return slowIn(port);
}

inline uint8_t Machine::pollIn(uint16_t port, uint8_t mask, uint8_t want) {
  for (;;) {
    HotState& hot = *hot_;
    if (port == hw::VGA_INPUT_STATUS_1 && hot.clock + hw::DOTS_PER_PORT_ACCESS < hot.steadyUntil) {
      if ((hot.status & mask) == want) {
        hot.clock += hw::DOTS_PER_PORT_ACCESS;
        return hot.status;
      }
      // Every read before steadyUntil would find this same status.
      hot.clock += (hot.steadyUntil - hot.clock - 1) / hw::DOTS_PER_PORT_ACCESS * hw::DOTS_PER_PORT_ACCESS;
    }
    uint8_t value = in(port);
    if ((value & mask) == want) return value;
  }
}

inline uint8_t Machine::read(uint16_t segment, uint16_t offset) {
  uint32_t address = (uint32_t(segment) * 16 + offset) & ADDRESS_MASK;
  if (address < VIDEO_MEMORY_FIRST_BYTE) [[likely]] return hot_->ramBase[address];
  return slowRead(address);
}

inline void Machine::write(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t address = (uint32_t(segment) * 16 + offset) & ADDRESS_MASK;
  if (address < VIDEO_MEMORY_FIRST_BYTE) [[likely]] {
    hot_->ramBase[address] = value;
    return;
  }
  slowWrite(address, value);
}

}  // namespace pc
