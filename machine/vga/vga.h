// The VGA in text mode 3: its registers and display memory as the program
// wrote them (registers.cpp), what its CRTC and attribute controller latched
// for each frame, and what it shows: each displayed line scanned out, as the
// beam passes it, into the picture (scanout.cpp, dot_colours.cpp) and into
// the account of the shown screen (shown_screen.cpp). The board tells it the
// time of each change and schedules its two events, the start address
// latched at the retrace and the frame's end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "machine/bus.h"
#include "machine/hardware.h"
#include "machine/vga/frame.h"

namespace pc {

// Drawing a line's dots eight at a time goes faster with 256-bit vectors,
// where the processor has them.
#if defined(__x86_64__)
#define WITH_WIDE_VECTORS [[gnu::target_clones("avx2", "default")]]
#else
#define WITH_WIDE_VECTORS
#endif

// A DAC entry as a pixel, 0x00RRGGBB: each 6-bit component widened to 8 bits.
inline uint32_t pixelColour(Rgb6 c) {
  auto eight = [](uint8_t v) { return uint32_t((v << 2) | (v >> 4)); };
  return eight(c.r) << 16 | eight(c.g) << 8 | eight(c.b);
}

// The VGA's registers exactly as the CPU last wrote them.
struct VgaRegisters {
  std::array<uint8_t, hw::CRTC_REGISTER_COUNT> crtc{};
  std::array<uint8_t, hw::GRAPHICS_REGISTER_COUNT> graphics{};
  std::array<uint8_t, hw::SEQUENCER_REGISTER_COUNT> sequencer{};
  std::array<uint8_t, hw::ATTRIBUTE_REGISTER_COUNT> attribute{};
  uint8_t crtcIndex = 0, graphicsIndex = 0, sequencerIndex = 0;
  uint8_t attributeIndex = hw::ATTRIBUTE_PALETTE_ADDRESS_SOURCE;  // with the PAS bit
  bool attributeExpectsData = false;  // the flip-flop
  uint8_t miscOutput = 0;
  uint8_t pelMask = 0xFF;

  std::array<Rgb6, 256> dac{};
  uint8_t dacWriteIndex = 0, dacWriteComponent = 0;
  uint8_t dacReadIndex = 0, dacReadComponent = 0;
  bool dacReading = false;  // the DAC state port: last index written was the read index
  uint8_t dacPending[3] = {};

  uint16_t startAddress() const {
    return uint16_t(crtc[hw::CRTC_START_ADDRESS_HIGH] << 8 | crtc[hw::CRTC_START_ADDRESS_LOW]);
  }
  bool screenOff() const { return sequencer[hw::SEQUENCER_CLOCKING_MODE] & hw::SEQUENCER_SCREEN_OFF; }
  uint16_t cursorLocation() const {
    return uint16_t(crtc[hw::CRTC_CURSOR_LOCATION_HIGH] << 8 | crtc[hw::CRTC_CURSOR_LOCATION_LOW]);
  }
};

// What the CRTC and attribute controller latched for the frame being
// displayed.
struct FrameLatches {
  uint16_t startAddress = 0;         // in use this frame
  uint16_t nextStartAddress = 0;     // latched at this frame's retrace start
  uint8_t presetRowScan = 0;
  uint8_t panning = hw::PANNING_NONE_9_DOT;
  uint16_t mapSegment = hw::SEGMENT_TEXT_MEMORY;
};

// What one displayed line is drawn from (scanout.cpp).
struct LineInputs {
  uint32_t colours[16];  // the text colours as pixels
  uint32_t border;       // the whole line, while the palette is cut off
  uint8_t cells[2 * (hw::SCREEN_COLUMNS + 1)];  // character and attribute of the fetched cells
  uint16_t cursorCell;   // the fetched cell with the cursor on this line, or none
  uint8_t paletteOn, shift, glyphRow, backgroundMask, blinkingBit, ninthFrom, underline, unused;
};
static_assert(std::has_unique_object_representations_v<LineInputs>, "compared as bytes");

// A displayed line's dots as colour numbers, two to a byte (the left dot in
// the low nibble), for the fetched cells of a panned line.
constexpr unsigned LINE_DOT_BYTES = (hw::DOTS_PER_CHARACTER * (hw::SCREEN_COLUMNS + 1) + 1) / 2;

// Whether any of `count` cells (character, attribute) has an attribute's
// blink bit set. Eight bytes at a time: a frame's account asks it of every
// displayed row, and the scan-out of every line it records.
inline bool anyAttributeBlinks(const uint8_t* cells, size_t count) {
  constexpr uint64_t ATTRIBUTE_BLINK_BITS = 0x8000800080008000;  // bit 7 of every second byte
  constexpr uint8_t BLINK_BIT = 0x80;
  size_t bytes = 2 * count, k = 0;
  uint64_t bits = 0;
  for (; k + sizeof bits <= bytes; k += sizeof bits) {
    uint64_t word;
    std::memcpy(&word, cells + k, sizeof word);
    bits |= word;
  }
  bool tail = false;
  for (k += 1; k < bytes; k += 2) tail |= (cells[k] & BLINK_BIT) != 0;
  return (bits & ATTRIBUTE_BLINK_BITS) != 0 || tail;
}

// What a read of a port or an address gives where no device answers.
constexpr uint8_t NOTHING_DECODED = 0xFF;

// Where in a frame the vertical retrace begins, how long it lasts, and where
// the displayed lines end.
constexpr uint64_t RETRACE_START_DOT = uint64_t(hw::RETRACE_FIRST_LINE) * hw::DOTS_PER_LINE;
constexpr uint64_t RETRACE_DOTS = uint64_t(hw::RETRACE_END_LINE - hw::RETRACE_FIRST_LINE) * hw::DOTS_PER_LINE;
constexpr uint64_t DISPLAY_END_DOT = uint64_t(hw::DISPLAYED_LINES) * hw::DOTS_PER_LINE;

struct Vga {
  Vga() = default;
  // A VGA just powered up in the memory of `old`, cleared: clearing memory
  // in use is cheaper than taking fresh pages from the system.
  struct InMemoryOf {
    Vga& old;
  };
  explicit Vga(InMemoryOf reused);

  // ---- what the program wrote: the registers and display memory (registers.cpp) ----
  VgaRegisters registers;
  std::vector<uint8_t> vram = std::vector<uint8_t>(hw::DISPLAY_MEMORY_BYTES);

  // A port of the VGA's read or written at `now`: NOTHING_DECODED from one
  // that is none of its.
  uint8_t read(uint16_t port);
  void write(uint16_t port, uint8_t value, uint64_t now);
  void setCrtc(uint8_t index, uint8_t value, uint64_t now);
  void setGraphics(uint8_t index, uint8_t value, uint64_t now);
  void setAttribute(uint8_t index, uint8_t value, uint64_t now);
  void commitDac(uint8_t entry, Rgb6 value, uint64_t now);
  void writeAttributePort(uint8_t value, uint64_t now);
  void writeDacData(uint8_t value, uint64_t now);
  uint8_t readDacData();
  // Display memory, as the graphics controller's memory map decodes an
  // address of A0000h..BFFFFh: nullptr where it decodes none.
  uint8_t* videoByte(uint32_t address);
  uint8_t readMemory(uint32_t address);
  void writeMemory(uint32_t address, uint8_t value, uint64_t now);
  uint16_t decodedMapSegment() const;

  // ---- what the hardware latched: the frames' timing and the latches ----
  uint64_t frameStart = 0;      // when the frame on display began
  uint64_t frameNumber = 0;
  uint64_t retraceLatchAt = 0;  // NEVER once latched this frame
  FrameLatches latches;

  // Input Status 1 at `now`, within the frame on display. Branch-free: a
  // polling loop reads it tens of thousands of times a frame.
  uint8_t inputStatus(uint64_t now) const {
    uint32_t dot = uint32_t(now - frameStart);  // within the frame, so it fits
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
    uint32_t dot = uint32_t(now - frameStart);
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
    return frameStart + next;
  }
  void latchAtRetrace();  // at retraceLatchAt: the start address for the next frame
  void beginFrame();
  // At the frame's end: the rest of its picture drawn (if wanted), its account
  // finished, its record made `last`, and the next frame begun.
  void finishFrame();
  // The frames counted again from 0, the next one beginning now at 0.
  void restartFrames();

  // ---- what it shows: the frame's record, the picture ----
  FrameRecord current;  // being collected for the frame on display
  FrameRecord last;
  Picture picture;
  bool picturesWanted = false;
  unsigned recordedLines = 0;  // displayed lines of this frame the beam has passed, their inputs recorded
  unsigned paintedLines = 0;   // ... and of those, the lines whose pixels are in the picture

  // Called before every change that can reach a displayed line: the lines
  // the beam has passed are recorded as they were, and the change is counted.
  void catchUp(uint64_t now) {
    catchUpColours(now);
    ++cellChanges;
  }
  // The same before a change of the colours alone (the DAC, the pel mask):
  // a line recorded since the last other change only looks up its colours
  // again.
  void catchUpColours(uint64_t now) {
    if (picturesWanted && recordedLines < hw::DISPLAYED_LINES) recordLinesBefore(now);
    if (now >= accountDue) accountLinesBefore(now);
    changedThisFrame = true;
    ++inputChanges;
  }
  // Counts up at every such change, and when a frame latches other values
  // than the frame before (or is in another blink phase): a line recorded
  // since the last count would be recorded the same again, and a line painted
  // from that record already shows it.
  uint64_t inputChanges = 1;
  // Counts up at the same changes, except those of the colours alone: lines
  // recorded with the same count fetched the same cells and dots.
  uint64_t cellChanges = 1;

  // What the scan-out keeps of one displayed line from one frame to the next.
  struct ScanLine {
    // The inputs recorded as the beam last passed the line, with the counts
    // of changes then: inputChanges, and cellChanges when its cells were
    // recorded.
    LineInputs recorded{};
    uint64_t recordedAt = 0;
    uint64_t cellsRecordedAt = 0;
    uint64_t paintedRecordAt = 0;  // the recordedAt of the record the line's row was last painted from
  };
  std::vector<ScanLine> scanLines = std::vector<ScanLine>(hw::DISPLAYED_LINES);

  static constexpr uint64_t NOT_COUNTED = 0;  // below every count of changes
  // What one line of the picture's ring holds. It stays with the ring's line
  // as the picture scrolls, so that it always describes that line's pixels.
  struct RingLine {
    // What the pixels were drawn from, once they are, with the cellsRecordedAt
    // of that record while the line shows the displayed line that recorded
    // it (NOT_COUNTED once the picture has scrolled: the counts are each
    // displayed line's own).
    bool pixelsDrawn = false;
    LineInputs pixelsFrom{};
    uint64_t pixelsCellsAt = NOT_COUNTED;
    // A line whose characters stay while its colours change (every line of a
    // fade) is painted again from its dots' colour numbers, kept from the
    // first such change: each dot's pixel looked up, no glyph drawn.
    std::array<uint8_t, LINE_DOT_BYTES> dotNumbers{};
    // What the colour numbers were worked out from, colours aside. It starts
    // with the palette off, which no numbered line has, so it matches nothing
    // until the line's dots are numbered.
    LineInputs numbersFrom{};
    uint64_t numbersCellsAt = NOT_COUNTED;  // the cellsRecordedAt of numbersFrom, likewise
  };
  std::vector<RingLine> ringLines = std::vector<RingLine>(hw::DISPLAYED_LINES);
  RingLine& ringLineOf(unsigned line) { return ringLines[picture.ringLine(line)]; }

  FrameLatches previousLatches;
  unsigned previousBlinkPhases = ~0u;
  void recordLinesBefore(uint64_t time);
  // The sixteen text colours as pixels, as the attribute controller, the pel
  // mask and the DAC now give them; worked out again after any of them changed.
  uint32_t textColours[16] = {};
  bool textColoursStale = true;
  void refreshTextColours();
  void recordLineInputs(unsigned line, LineInputs& in) const;
  void recordLineColours(LineInputs& in) const;
  bool screenOff() const { return registers.screenOff(); }
  // Paints the recorded lines into the picture; when the picture has
  // scrolled, its ring turns with it and only the lines that show something
  // new are drawn.
  void paintRecordedLines();
  bool paintLine(unsigned line);
  bool showsRecord(unsigned line);
  bool drawUnlessHeld(unsigned line);
  void turnRing(int rows);
  int topScanLine() const;
  int paintedTop = 0;  // topScanLine() when lines were last painted
  WITH_WIDE_VECTORS void drawLine(unsigned line, const LineInputs& in);
  // What an attribute paints with under the colours and blink state of the
  // line being drawn, worked out the first time a line needs it.
  struct CellPaint {
    uint32_t background, difference, foreground;
    uint64_t workedOutAt;  // paintColourChanges then
  };
  std::array<CellPaint, 256> cellPaints{};
  // Counts up when a line is drawn with other colours or blink state than
  // the line drawn before it: every CellPaint is then worked out again.
  uint64_t paintColourChanges = 1;
  uint32_t paintColours[16] = {};
  uint8_t paintBackgroundMask = 0, paintBlinkingBit = 0;
  const CellPaint& cellPaint(const LineInputs& in, uint8_t attribute);
  void numberDots(unsigned line, const LineInputs& in);
  void recolourLine(unsigned line, const LineInputs& in);

  // ---- the account of what the frame showed (shown_screen.cpp) ----
  // Kept line by line as the beam passes, pictures wanted or not, the way
  // the picture's lines are recorded: before every change that can reach the
  // display, the lines begun are accounted for as they were.
  unsigned accountedLines = 0;
  uint64_t accountDue = 0;  // when the first line not yet accounted for begins; NEVER when all are
  bool changedThisFrame = false;
  // For each displayed row, its sixteen colours' components summed over the
  // lines accounted for; and where its cells came from at its middle line.
  std::array<std::array<uint16_t, 3 * 16>, hw::SCREEN_ROWS> colourSums{};
  struct RowFetch {
    uint32_t address;  // the cell its middle line began with
    uint16_t cursorLocation;
    uint8_t cursorStart, cursorEnd;
  };
  std::array<RowFetch, hw::SCREEN_ROWS> rowFetches{};
  void beginAccount();
  void accountLinesBefore(uint64_t time);
  void sampleRow(unsigned row, unsigned line, const uint32_t (&colours)[16]);
  void shownColours(uint32_t (&colours)[16]);
  void finishAccount();
  uint32_t lineAddress(unsigned line, unsigned* scan) const;  // the first cell line `line` fetches
  bool blinkingShown(const ShownScreen& screen) const;
};

}  // namespace pc
