// The trace: one JSON object a line for every frame, then one closing object.
//
//   {"frame":0,"map":"B800","start":0,"rowScan":0,"pan":8,"cursor":[19,0,13,14],
//    "dac":[[r,g,b], ... 64 entries],"writes":[[line,entry,r,g,b], ...]}
//   {"end":"exit","status":0}  or  {"end":"frames"}  or  {"end":"idle"}
//
// "dac" appears in the first frame and in every frame whose entries 0..63
// differ from the frame before; "rows" (the 25 text rows as the frame showed
// them, as UTF-8) only when asked for. "rows" and "cursor" come from the
// machine's account of what the frame showed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "machine/hardware.h"
#include "machine/machine.h"

namespace capture {

constexpr unsigned TRACED_DAC_ENTRIES = 64;

using TextRows = std::array<std::string, hw::SCREEN_ROWS>;

// The characters of each displayed row, converted from code page 437.
TextRows textRows(const pc::ShownScreen& screen);

class TraceFormatter {
 public:
  // The line of one frame, with its line feed. Frames come in order.
  std::string frameLine(const pc::FrameRecord& record, bool withRows = false);

 private:
  std::optional<std::array<pc::Rgb6, TRACED_DAC_ENTRIES>> previousDac_;
};

// Why a run ended.
struct RunEnd {
  enum class Kind { Exit, Frames, Idle };
  Kind kind;
  int status = 0;  // the program's, for Exit
};

std::string closingLine(const RunEnd& end);

}  // namespace capture
