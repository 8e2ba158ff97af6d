// Scaling the picture by coverage on the processor, for windows drawn without
// a graphics card: each window pixel shows the dots under it in proportion to
// how much of it each covers, in both directions, so every dot gets the same
// share of light and a whole factor repeats dots unchanged. Only the rows a
// changed line reaches are worked out again.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace window {

// The source dots one target pixel covers along one direction, and how much
// of the pixel each covers, in 256ths.
struct Taps {
  int first = 0;
  std::vector<uint16_t> weights;
};
std::vector<Taps> coverageTaps(int source, int target);

// A run of target rows, [first, end).
struct RowSpan {
  int first = 0, end = 0;
  bool operator==(const RowSpan&) const = default;
};

class CoverageScaler {
 public:
  // From a picture of `sourceWidth` x `sourceHeight` pixels to one of
  // `width` x `height`; everything is to be done again.
  void resize(int sourceWidth, int sourceHeight, int width, int height);

  // Scales the source rows whose entry in `changed` is set into `target`
  // (`pitch` bytes a row), and returns the target rows written, in runs. All
  // rows after a resize. `sourceRow(y)` gives where row y's pixels are
  // (XRGB, 32 bits a pixel).
  using SourceRows = std::function<const uint32_t*(int y)>;
  std::vector<RowSpan> scale(const SourceRows& sourceRow, const std::vector<bool>& changed, uint8_t* target,
                             int pitch);

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void scaleAcross(const uint32_t* sourceRow, uint32_t* out) const;
  void scaleDown(int row, uint8_t* out) const;

  int sourceWidth_ = 0, sourceHeight_ = 0, width_ = 0, height_ = 0;
  std::vector<Taps> across_, down_;
  std::vector<uint32_t> acrossRows_;  // each source row scaled across, kept
  const SourceRows* sourceRow_ = nullptr;  // while it scales
  bool everything_ = true;
};

}  // namespace window
