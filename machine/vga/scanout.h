// The scan-out: each displayed line drawn into the picture from display
// memory, the registers and the DAC as they are when the beam reaches it.
// Most frames change little, so it keeps, for each line, what it was last
// drawn from, and draws again only the lines whose inputs changed (and when
// the picture scrolls, only the lines that show something new).
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "machine/hardware.h"
#include "machine/vga/frame.h"
#include "machine/vga/vga_state.h"

namespace pc {

// Drawing a line's dots eight at a time goes faster with 256-bit vectors,
// where the processor has them.
#if defined(__x86_64__)
#define WITH_WIDE_VECTORS [[gnu::target_clones("avx2", "default")]]
#else
#define WITH_WIDE_VECTORS
#endif

// What kind of change the VGA is about to make.
enum class Change {
  Cells,    // it may change which cells or dots a line shows (and their colours)
  Colours,  // it changes the colours alone: the DAC, the pel mask
};

// What one displayed line is drawn from.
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

class ScanOut {
 public:
  ScanOut() = default;
  // A scan-out in the memory of `old`, as new: pictures not wanted, every
  // line to be drawn afresh on a black picture.
  struct InMemoryOf {
    ScanOut& old;
  };
  explicit ScanOut(InMemoryOf reused);

  bool picturesWanted() const { return picturesWanted_; }
  void setPicturesWanted(bool wanted) { picturesWanted_ = wanted; }

  // Called before every change that can reach a displayed line, made at
  // `now`: the lines the beam has passed are recorded as they were, and
  // then the change is counted.
  void beforeChange(const VgaView& vga, uint64_t now, Change change) {
    if (picturesWanted_ && recordedLines_ < hw::DISPLAYED_LINES) recordLinesBefore(vga, now);
    ++inputChanges_;
    if (change == Change::Cells) ++cellChanges_;
  }
  // A frame begins: no line of it is recorded yet.
  void beginFrame(const VgaView& vga);
  // The frame ends: its remaining lines recorded and painted, if pictures
  // are wanted.
  void finishFrame(const VgaView& vga);
  // Nothing more of the frame on display is recorded or painted: its lines
  // stay as the frame before left them.
  void skipRestOfFrame() { recordedLines_ = paintedLines_ = hw::DISPLAYED_LINES; }

  // The picture with the lines recorded so far painted into it.
  const Picture& picture(const VgaView& vga);
  // The finished frame's picture, when pictures are wanted.
  const Picture* finishedPicture() const { return picturesWanted_ ? &picture_ : nullptr; }

 private:
  // What the scan-out keeps of one displayed line from one frame to the next.
  struct ScanLine {
    // What the line was drawn from as the beam last passed it, and the
    // counts of changes (below) then: inputChanges_ when it was recorded,
    // cellChanges_ when its cells were.
    LineInputs recorded{};
    uint64_t recordedAt = 0;
    uint64_t cellsRecordedAt = 0;
    uint64_t paintedRecordAt = 0;  // the recordedAt of the record the line was last painted from
  };

  static constexpr uint64_t NOT_COUNTED = 0;  // below every count of changes
  // What the scan-out keeps with one line of the picture's ring. It moves
  // with the pixels when the ring turns, so it always describes them: what
  // they were drawn from, and their dots as colour numbers, for painting them
  // again in new colours (every line of a fade) with no glyph drawn.
  struct RingLine {
    bool pixelsDrawn = false;
    LineInputs pixelsFrom{};
    // The cellsRecordedAt of the record the pixels were drawn from, kept
    // while the ring line lies under the displayed line that made it: equal
    // counts are a quicker proof of the same dots than comparing the
    // records. A turn of the ring forgets it (NOT_COUNTED), the counts being
    // each displayed line's own.
    uint64_t pixelsCellsAt = NOT_COUNTED;
    std::array<uint8_t, LINE_DOT_BYTES> dotNumbers{};
    // What the colour numbers were worked out from, colours aside, and its
    // cellsRecordedAt, likewise. It starts with the palette off, which no
    // numbered line has, so it matches nothing until the dots are numbered.
    LineInputs numbersFrom{};
    uint64_t numbersCellsAt = NOT_COUNTED;
  };

  // How far a ring line's pixels show a displayed line's record: its dots,
  // and its dots in its colours.
  struct Likeness {
    bool dots, whole;
  };
  static Likeness likeness(const RingLine& held, const ScanLine& scan);

  // What an attribute paints with under the colours and blink phase of the
  // line being drawn, worked out the first time a line needs it.
  struct CellPaint {
    uint32_t background, difference, foreground;
    uint64_t workedOutAt;  // paintColourChanges_ then
  };

  void recordLinesBefore(const VgaView& vga, uint64_t time);
  void recordLineInputs(const VgaView& vga, unsigned line, LineInputs& in) const;
  static void recordLineColours(const VgaView& vga, LineInputs& in);
  // Paints the recorded lines into the picture; when the picture has
  // scrolled, its ring turns with it and only the lines that show something
  // new are drawn.
  void paintRecordedLines(const VgaView& vga);
  bool paintLine(unsigned line);
  bool showsRecord(unsigned line);
  bool drawUnlessHeld(unsigned line);
  void turnRing(int lines);
  static int topScanLine(const VgaView& vga);
  RingLine& ringLineOf(unsigned line) { return ringLines_[picture_.ringLine(line)]; }
  WITH_WIDE_VECTORS void drawLine(unsigned line, const LineInputs& in);
  const CellPaint& cellPaint(const LineInputs& in, uint8_t attribute);
  void numberDots(unsigned line, const LineInputs& in);
  void recolourLine(unsigned line, const LineInputs& in);

  bool picturesWanted_ = false;
  Picture picture_;
  unsigned recordedLines_ = 0;  // displayed lines of this frame the beam has passed, their inputs recorded
  unsigned paintedLines_ = 0;   // ... and of those, the lines whose pixels are in the picture
  int paintedTop_ = 0;          // topScanLine() when lines were last painted

  // Two counts of changes, which tell a line that needs recording again
  // from one that would be recorded the same. inputChanges_ goes up at
  // every change that can reach a displayed line, and when a frame begins
  // with other latched values or another blink phase than the frame before:
  // a line recorded at the count that stands now is recorded already.
  // cellChanges_ goes up at the same changes but those of the colours
  // alone: two records of a line made at one count fetched the same cells
  // and show the same dots, whatever their colours.
  uint64_t inputChanges_ = 1;
  uint64_t cellChanges_ = 1;
  FrameLatches previousLatches_;
  unsigned previousBlinkPhases_ = ~0u;

  std::vector<ScanLine> scanLines_ = std::vector<ScanLine>(hw::DISPLAYED_LINES);
  std::vector<RingLine> ringLines_ = std::vector<RingLine>(hw::DISPLAYED_LINES);

  std::array<CellPaint, 256> cellPaints_{};
  // Counts up when a line is drawn with other colours or blink state than
  // the line drawn before it: every CellPaint is then worked out again.
  uint64_t paintColourChanges_ = 1;
  uint32_t paintColours_[16] = {};
  uint8_t paintBackgroundMask_ = 0, paintBlinkingBit_ = 0;
};

}  // namespace pc
