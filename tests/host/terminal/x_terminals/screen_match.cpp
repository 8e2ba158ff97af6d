#include "screen_match.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

namespace terminal::testing_support {
namespace {

// A terminal's own scaling blurs every edge of the picture a little and
// sixels bring the colours to a palette: smoothed alike, a dot may be off by a
// few levels, hardly ever far. (A document scrolled a few lines further is off
// by 40 on the mean, and a fifth of its dots far off; the menu's highlight on
// the next entry puts 3 % of the dots far off.)
constexpr double MOST_MEAN_OFF = 12.0;
constexpr double MOST_FAR_OFF = 0.01;
// Cells: a colour within a few levels of the DAC's; at most a few cells wrong
// (a glyph the font draws differently in a cell of two colours).
constexpr int CLOSE = 24;
constexpr int SHADE_CLOSE = 32;
constexpr double MOST_WRONG_CELLS = 0.02;
constexpr int LIT = 48;  // a component above this is not black
constexpr int CELL_DOTS_ACROSS = 9, CELL_DOTS_DOWN = 16;

int component(uint32_t pixel, int shift) { return int(pixel >> shift) & 0xFF; }

bool lit(uint32_t pixel) {
  return component(pixel, 16) > LIT || component(pixel, 8) > LIT || component(pixel, 0) > LIT;
}

bool closeWithin(uint32_t a, uint32_t b, int within) {
  for (int shift : {16, 8, 0})
    if (std::abs(component(a, shift) - component(b, shift)) > within) return false;
  return true;
}

bool close(uint32_t a, uint32_t b) { return closeWithin(a, b, CLOSE); }

uint32_t meanOf(const std::vector<uint32_t>& pixels, int stride, int x0, int y0, int width, int height) {
  double sum[3] = {0, 0, 0};
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += component(pixels[size_t(y) * stride + x], 16 - 8 * c);
  uint32_t mean = 0;
  for (int c = 0; c < 3; ++c) mean = mean << 8 | uint32_t(std::lround(sum[c] / (width * height)));
  return mean;
}

// How much of pixel `p` (from p to p + 1) the span [from, to) covers.
double overlap(int p, double from, double to) { return std::max(0.0, std::min(p + 1.0, to) - std::max(double(p), from)); }

struct Colours {
  std::vector<std::pair<uint32_t, int>> byCount;  // most common first
  int total = 0;
};

// The colours of a block, colours close to each other counted as one.
Colours coloursOf(const std::vector<uint32_t>& pixels, int stride, int x0, int y0, int width, int height) {
  Colours colours;
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) {
      uint32_t pixel = pixels[size_t(y) * stride + x];
      auto same = std::find_if(colours.byCount.begin(), colours.byCount.end(),
                               [&](const auto& entry) { return close(entry.first, pixel); });
      if (same == colours.byCount.end())
        colours.byCount.push_back({pixel, 1});
      else
        ++same->second;
      ++colours.total;
    }
  std::stable_sort(colours.byCount.begin(), colours.byCount.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return colours;
}

std::string hex(uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", colour & 0xFFFFFF);
  return text;
}

}  // namespace

VgaPicture scaledBack(const Capture& shown, const PictureBox& box) {
  VgaPicture back;
  back.pixels.resize(size_t(VgaPicture::WIDTH) * VgaPicture::HEIGHT);
  double dotWidth = box.width / VgaPicture::WIDTH, dotHeight = box.height / VgaPicture::HEIGHT;
  for (int j = 0; j < VgaPicture::HEIGHT; ++j) {
    double top = box.y + j * dotHeight, bottom = top + dotHeight;
    for (int i = 0; i < VgaPicture::WIDTH; ++i) {
      double left = box.x + i * dotWidth, right = left + dotWidth;
      double sum[3] = {0, 0, 0}, weight = 0;
      for (int y = std::max(0, int(top)); y < std::min(shown.height, int(std::ceil(bottom))); ++y) {
        double down = overlap(y, top, bottom);
        for (int x = std::max(0, int(left)); x < std::min(shown.width, int(std::ceil(right))); ++x) {
          double w = down * overlap(x, left, right);
          uint32_t pixel = shown.at(x, y);
          sum[0] += w * component(pixel, 16);
          sum[1] += w * component(pixel, 8);
          sum[2] += w * component(pixel, 0);
          weight += w;
        }
      }
      uint32_t dot = 0;
      if (weight > 0)
        for (int c = 0; c < 3; ++c) dot = dot << 8 | uint32_t(std::lround(sum[c] / weight));
      back.pixels[size_t(j) * VgaPicture::WIDTH + i] = dot;
    }
  }
  return back;
}

namespace {

// Each dot the mean of the 3x3 dots around it: what a terminal's scaling
// smooths at every edge is smoothed on both sides alike, and a picture moved
// by a dot or more still differs.
std::vector<int> smoothed(const VgaPicture& picture, int shift) {
  constexpr int W = VgaPicture::WIDTH, H = VgaPicture::HEIGHT;
  std::vector<int> out(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int sum = 0, count = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int u = x + dx, v = y + dy;
          if (u < 0 || v < 0 || u >= W || v >= H) continue;
          sum += component(picture.pixels[size_t(v) * W + u], shift);
          ++count;
        }
      out[size_t(y) * W + x] = sum / count;
    }
  return out;
}

}  // namespace

PixelDifference comparePixels(const VgaPicture& shownBack, const VgaPicture& picture) {
  double total = 0;
  long far = 0;
  std::vector<int> shown[3], expected[3];
  for (int c = 0; c < 3; ++c) {
    shown[c] = smoothed(shownBack, 16 - 8 * c);
    expected[c] = smoothed(picture, 16 - 8 * c);
  }
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      int off = std::abs(shown[c][i] - expected[c][i]);
      total += off;
      worst = std::max(worst, off);
    }
    if (worst > PixelDifference::FAR_OFF) ++far;
  }
  double dots = double(picture.pixels.size());
  return {total / (3 * dots), double(far) / dots};
}

bool PixelDifference::matches() const { return meanOff <= MOST_MEAN_OFF && farOff <= MOST_FAR_OFF; }

std::string PixelDifference::describe() const {
  std::ostringstream text;
  text << "mean difference " << meanOff << " (at most " << MOST_MEAN_OFF << "), " << farOff * 100
       << " % of dots far off (at most " << MOST_FAR_OFF * 100 << " %)";
  return text.str();
}

PictureBox litBox(const VgaPicture& picture) {
  int left = VgaPicture::WIDTH, top = VgaPicture::HEIGHT, right = 0, bottom = 0;
  for (int y = 0; y < VgaPicture::HEIGHT; ++y)
    for (int x = 0; x < VgaPicture::WIDTH; ++x)
      if (lit(picture.pixels[size_t(y) * VgaPicture::WIDTH + x])) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
  return {double(left), double(top), double(right - left), double(bottom - top)};
}

PictureBox litBox(const Capture& shown, const PictureBox& within) {
  int x0 = std::max(0, int(within.x)), y0 = std::max(0, int(within.y));
  int x1 = std::min(shown.width, int(std::ceil(within.x + within.width)));
  int y1 = std::min(shown.height, int(std::ceil(within.y + within.height)));
  int left = x1, top = y1, right = x0, bottom = y0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (lit(shown.at(x, y))) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
  return {double(left), double(top), double(right - left), double(bottom - top)};
}

CellDifference compareCells(const Capture& shown, const CellGrid& grid, const VgaPicture& picture, int rows) {
  CellDifference difference;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < VgaPicture::WIDTH / CELL_DOTS_ACROSS; ++column) {
      Colours expected = coloursOf(picture.pixels, VgaPicture::WIDTH, column * CELL_DOTS_ACROSS,
                                   row * CELL_DOTS_DOWN, CELL_DOTS_ACROSS, CELL_DOTS_DOWN);
      int x = grid.left + column * grid.cellWidth, y = grid.top + row * grid.cellHeight;
      if (x + grid.cellWidth > shown.width || y + grid.cellHeight > shown.height) {
        ++difference.compared;
        ++difference.wrong;
        continue;
      }
      Colours seen = coloursOf(shown.pixels, shown.width, x, y, grid.cellWidth, grid.cellHeight);
      // A cell of two colours near half and half may show either most.
      bool either = expected.byCount.size() > 1 && expected.byCount[1].second * 10 >= expected.total * 4;
      uint32_t most = seen.byCount.front().first;
      bool colourRight = close(most, expected.byCount.front().first) || (either && close(most, expected.byCount[1].first));
      bool inkExpected = expected.byCount.size() > 1 && expected.byCount[1].second * 20 >= expected.total;
      bool inkSeen = seen.byCount.size() > 1 && (seen.total - seen.byCount.front().second) * 33 >= seen.total;
      ++difference.compared;
      // A font's block may leave a line of the cell unfilled, or a glyph
      // reach into the next: ink where none is due is no fault.
      if (colourRight && (inkSeen || !inkExpected)) continue;
      // Shades (░▒▓) mix their two colours in patterns of the font's own: the
      // cell's mean colour is the same then.
      if (closeWithin(meanOf(shown.pixels, shown.width, x, y, grid.cellWidth, grid.cellHeight),
                      meanOf(picture.pixels, VgaPicture::WIDTH, column * CELL_DOTS_ACROSS, row * CELL_DOTS_DOWN,
                             CELL_DOTS_ACROSS, CELL_DOTS_DOWN),
                      SHADE_CLOSE))
        continue;
      if (!difference.wrong)
        difference.firstWrong = "row " + std::to_string(row) + " column " + std::to_string(column) + ": " +
                                hex(most) + (inkSeen ? " with ink" : " plain") + ", the recorder " +
                                hex(expected.byCount.front().first) + (inkExpected ? " with ink" : " plain");
      ++difference.wrong;
    }
  return difference;
}

bool CellDifference::matches() const { return compared > 0 && wrong <= compared * MOST_WRONG_CELLS; }

std::string CellDifference::describe() const {
  std::ostringstream text;
  text << wrong << " of " << compared << " cells wrong (at most " << MOST_WRONG_CELLS * 100 << " %)";
  if (wrong) text << ", first " << firstWrong;
  return text.str();
}

}  // namespace terminal::testing_support
