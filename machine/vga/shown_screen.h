// The account of what each frame showed (the ShownScreen of its record),
// kept as the beam scans it out, pictures wanted or not, the way the
// scan-out records its lines: before every change that can reach the
// display, the lines begun are accounted for as they were.
#pragma once

#include <array>
#include <cstdint>

#include "machine/hardware.h"
#include "machine/vga/frame.h"
#include "machine/vga/vga_state.h"

namespace pc {

class ShownScreenAccount {
 public:
  // A frame begins, to be accounted for into `record`.
  void begin(const VgaView& vga, FrameRecord& record);
  // Called before every change that can reach the display, made at `now`.
  void beforeChange(const VgaView& vga, uint64_t now, FrameRecord& record) {
    if (now >= due_) accountLinesBefore(vga, now, record);
    changedThisFrame_ = true;
  }
  // The frame ends: its remaining lines accounted for, the cursor as the
  // beam drew it, and when the screen can next change.
  void finish(const VgaView& vga, FrameRecord& record);

 private:
  void accountLinesBefore(const VgaView& vga, uint64_t time, FrameRecord& record);
  void sampleRow(const VgaView& vga, unsigned row, unsigned line, const uint32_t (&colours)[16], ShownScreen& screen);
  void finishCursor(const VgaView& vga, FrameRecord& record) const;
  bool displayChangesNextFrame(const VgaView& vga) const;
  static bool blinkingShown(const VgaView& vga, const ShownScreen& screen);

  unsigned accountedLines_ = 0;
  uint64_t due_ = 0;  // when the first line not yet accounted for begins; NEVER when all are
  bool changedThisFrame_ = false;
  // For each displayed row, its sixteen colours' components summed over the
  // lines accounted for; and where its cells came from at its middle line.
  std::array<std::array<uint16_t, 3 * 16>, hw::SCREEN_ROWS> colourSums_{};
  struct RowFetch {
    uint32_t address;  // the cell its middle line began with
    uint16_t cursorLocation;
    uint8_t cursorStart, cursorEnd;
  };
  std::array<RowFetch, hw::SCREEN_ROWS> rowFetches_{};
};

}  // namespace pc
