#include "host/capture/frame_list.h"

#include <algorithm>
#include <string>

#include "files/excerpt.h"
#include "host/capture/numbers.h"
#include "host/capture/usage_error.h"

namespace capture {
namespace {

FrameRange parseItem(std::string_view item) {
  auto fail = [&](const std::string& why) -> FrameRange {
    throw UsageError("--at: " + files::excerpt(item) + " " + why);
  };
  size_t dash = item.find('-');
  auto first = parseCount(item.substr(0, dash));
  if (dash == std::string_view::npos) {
    return first ? FrameRange{*first, *first} : fail("is not a frame number");
  }
  auto last = parseCount(item.substr(dash + 1));
  if (!first || !last) return fail("is not a frame number or a range of them (FIRST-LAST)");
  if (*last < *first) return fail("is a range that ends before it begins");
  return {*first, *last};
}

}  // namespace

FrameList parseFrameList(std::string_view text) {
  if (text.empty()) throw UsageError("--at: the list of frames is empty");
  FrameList list;
  for (;;) {
    size_t comma = text.find(',');
    list.ranges.push_back(parseItem(text.substr(0, comma)));
    if (comma == std::string_view::npos) return list;
    text = text.substr(comma + 1);
  }
}

bool FrameList::contains(uint64_t frame) const {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const FrameRange& r) { return r.first <= frame && frame <= r.last; });
}

uint64_t FrameList::highest() const {
  uint64_t highest = 0;
  for (const FrameRange& r : ranges) highest = std::max(highest, r.last);
  return highest;
}

}  // namespace capture
