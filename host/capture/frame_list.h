// Frame numbers and ranges as --at takes them: "0,5,10-20".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace capture {

struct FrameRange {
  uint64_t first, last;  // inclusive
};

struct FrameList {
  std::vector<FrameRange> ranges;
  bool contains(uint64_t frame) const;
  uint64_t highest() const;
};

// Throws UsageError naming the bad item.
FrameList parseFrameList(std::string_view text);

}  // namespace capture
