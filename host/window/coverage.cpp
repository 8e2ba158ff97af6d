#include "host/window/coverage.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace window {
namespace {

constexpr unsigned WHOLE = 256;  // a weight covering the whole pixel
constexpr uint32_t RED_BLUE = 0x00FF00FF, GREEN = 0x0000FF00;
constexpr uint32_t RED_BLUE_HALF = 0x00800080, GREEN_HALF = 0x00008000;

// Red and blue are mixed side by side in one word, green in another: with
// weights summing to 256 no lane reaches into the next.
uint32_t mix(const uint32_t* dots, const std::vector<uint16_t>& weights) {
  uint32_t redBlue = RED_BLUE_HALF, green = GREEN_HALF;
  for (size_t i = 0; i < weights.size(); ++i) {
    redBlue += (dots[i] & RED_BLUE) * weights[i];
    green += (dots[i] & GREEN) * weights[i];
  }
  return (redBlue >> 8 & RED_BLUE) | (green >> 8 & GREEN);
}

// With the two weights summing to 256 every sum fits in 16 bits: sixteen
// bytes are mixed at a time, widened to 16-bit lanes (with SSE2's own
// instructions where there are, as the compiler's own widening of vectors
// is slower there).
#if !defined(__SSE2__)
using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Lanes16 = uint16_t __attribute__((vector_size(32)));
#endif

void mixRows(uint8_t* out, const uint8_t* above, const uint8_t* below, size_t bytes, uint16_t a, uint16_t b) {
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), wa = _mm_set1_epi16(short(a)), wb = _mm_set1_epi16(short(b));
  const __m128i half = _mm_set1_epi16(WHOLE / 2);
  auto mixHalf = [&](__m128i up, __m128i down) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(up, wa), _mm_mullo_epi16(down, wb)), half), 8);
  };
  for (; k + 16 <= bytes; k += 16) {
    __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + k));
    __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + k));
    __m128i low = mixHalf(_mm_unpacklo_epi8(up, zero), _mm_unpacklo_epi8(down, zero));
    __m128i high = mixHalf(_mm_unpackhi_epi8(up, zero), _mm_unpackhi_epi8(down, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(low, high));
  }
#else
  for (; k + sizeof(Bytes16) <= bytes; k += sizeof(Bytes16)) {
    Bytes16 up, down;
    std::memcpy(&up, above + k, sizeof up);
    std::memcpy(&down, below + k, sizeof down);
    Lanes16 sum = __builtin_convertvector(up, Lanes16) * a + __builtin_convertvector(down, Lanes16) * b + WHOLE / 2;
    Bytes16 mixed = __builtin_convertvector(sum >> 8, Bytes16);
    std::memcpy(out + k, &mixed, sizeof mixed);
  }
#endif
  for (; k < bytes; ++k) out[k] = uint8_t((above[k] * a + below[k] * b + WHOLE / 2) >> 8);
}

}  // namespace

// Pixel p covers [p * source, (p + 1) * source) and dot d [d * target,
// (d + 1) * target), in units of 1/target dot: exact integers. The weights
// are rounded so that they still sum to a whole pixel.
std::vector<Taps> coverageTaps(int source, int target) {
  std::vector<Taps> taps(size_t(std::max(target, 0)));
  for (int p = 0; p < target; ++p) {
    int64_t begin = int64_t(p) * source, end = begin + source;
    Taps& t = taps[size_t(p)];
    t.first = int(begin / target);
    unsigned total = 0;
    for (int64_t d = t.first; d * target < end; ++d) {
      int64_t covered = std::min(end, (d + 1) * target) - std::max(begin, d * target);
      t.weights.push_back(uint16_t((covered * WHOLE + source / 2) / source));
      total += t.weights.back();
    }
    auto largest = std::max_element(t.weights.begin(), t.weights.end());
    *largest = uint16_t(*largest + WHOLE - total);
  }
  return taps;
}

void CoverageScaler::resize(int sourceWidth, int sourceHeight, int width, int height) {
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  width_ = width;
  height_ = height;
  across_ = coverageTaps(sourceWidth, width);
  down_ = coverageTaps(sourceHeight, height);
  acrossRows_.assign(width == sourceWidth ? 0 : size_t(sourceHeight) * size_t(width), 0);
  everything_ = true;
}

void CoverageScaler::scaleAcross(const uint32_t* sourceRow, uint32_t* out) const {
  for (int x = 0; x < width_; ++x) {
    const Taps& t = across_[size_t(x)];
    out[x] = t.weights.size() == 1 ? sourceRow[t.first] : mix(sourceRow + t.first, t.weights);
  }
}

// A row of the target from the rows scaled across, byte by byte.
void CoverageScaler::scaleDown(int row, uint8_t* out) const {
  const Taps& t = down_[size_t(row)];
  size_t bytes = size_t(width_) * sizeof(uint32_t);
  auto across = [&](size_t i) {
    size_t row = size_t(t.first) + i;
    const uint32_t* pixels = width_ == sourceWidth_ ? (*sourceRow_)(int(row)) : &acrossRows_[row * size_t(width_)];
    return reinterpret_cast<const uint8_t*>(pixels);
  };
  if (t.weights.size() == 1) {
    std::memcpy(out, across(0), bytes);
    return;
  }
  if (t.weights.size() == 2) {
    mixRows(out, across(0), across(1), bytes, t.weights[0], t.weights[1]);
    return;
  }
  std::vector<const uint8_t*> rows(t.weights.size());
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = across(i);
  for (size_t k = 0; k < bytes; ++k) {
    unsigned sum = WHOLE / 2;
    for (size_t i = 0; i < rows.size(); ++i) sum += rows[i][k] * t.weights[i];
    out[k] = uint8_t(sum >> 8);
  }
}

std::vector<RowSpan> CoverageScaler::scale(const SourceRows& sourceRow, const std::vector<bool>& changed,
                                           uint8_t* target, int pitch) {
  bool all = everything_;
  everything_ = false;
  sourceRow_ = &sourceRow;
  // Rows as wide as the source are taken from it as they are.
  for (int y = 0; y < sourceHeight_ && width_ != sourceWidth_; ++y)
    if (all || changed[size_t(y)]) scaleAcross(sourceRow(y), &acrossRows_[size_t(y) * size_t(width_)]);

  std::vector<RowSpan> written;
  for (int row = 0; row < height_; ++row) {
    const Taps& t = down_[size_t(row)];
    bool redo = all;
    for (size_t i = 0; !redo && i < t.weights.size(); ++i) redo = changed[size_t(t.first) + i];
    if (!redo) continue;
    scaleDown(row, target + size_t(row) * size_t(pitch));
    if (!written.empty() && written.back().end == row)
      written.back().end = row + 1;
    else
      written.push_back({row, row + 1});
  }
  sourceRow_ = nullptr;
  return written;
}

}  // namespace window
