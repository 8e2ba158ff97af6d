#include "host/web/screen_reading.h"

#include <algorithm>
#include <bitset>

#include "machine/vga/screen_text.h"

namespace web {
namespace {

std::string trimmed(const std::string& line) {
  size_t first = line.find_first_not_of(' '), last = line.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

bool sameText(const std::array<uint8_t, 2 * hw::SCREEN_COLUMNS>& a, const std::array<uint8_t, 2 * hw::SCREEN_COLUMNS>& b) {
  for (unsigned column = 0; column < hw::SCREEN_COLUMNS; ++column)
    if (a[2 * column] != b[2 * column]) return false;
  return true;
}

std::bitset<256> attributesOf(const std::array<uint8_t, 2 * hw::SCREEN_COLUMNS>& cells) {
  std::bitset<256> attributes;
  for (unsigned column = 0; column < hw::SCREEN_COLUMNS; ++column) attributes.set(cells[2 * column + 1]);
  return attributes;
}

// The attributes row `row` shows and no other row does: a highlight's.
template <typename Rows>
std::bitset<256> ownAttributes(const Rows& rows, unsigned row) {
  std::bitset<256> own = attributesOf(rows[row]);
  for (unsigned other = 0; other < hw::SCREEN_ROWS && own.any(); ++other)
    if (other != row) own &= ~attributesOf(rows[other]);
  return own;
}

// The text of the cells from the first to the last that took one of
// `attributes` since `before`.
std::string highlighted(const std::array<uint8_t, 2 * hw::SCREEN_COLUMNS>& cells,
                        const std::array<uint8_t, 2 * hw::SCREEN_COLUMNS>& before, const std::bitset<256>& attributes) {
  unsigned first = hw::SCREEN_COLUMNS, end = 0;
  for (unsigned column = 0; column < hw::SCREEN_COLUMNS; ++column)
    if (cells[2 * column + 1] != before[2 * column + 1] && attributes[cells[2 * column + 1]]) {
      first = std::min(first, column);
      end = column + 1;
    }
  return first < end ? pc::rowText(&cells[2 * first], end - first) : std::string();
}

}  // namespace

std::optional<std::string> ScreenReading::atRest(const pc::FrameRecord& frame, const uint8_t* displayMemory) {
  std::string whole = pc::windowText(frame, displayMemory);
  if (std::count(whole.begin(), whole.end(), '\n') > long(hw::SCREEN_ROWS)) {
    rested_.reset();
    if (whole == document_) return std::nullopt;
    document_ = whole;
    return whole;
  }
  document_.clear();

  Rows rows;
  for (unsigned row = 0; row < hw::SCREEN_ROWS; ++row) rows[row] = frame.screen.rows[row].cells;
  std::optional<Rows> before = rested_;
  rested_ = rows;
  std::bitset<hw::SCREEN_ROWS> changed;
  for (unsigned row = 0; row < hw::SCREEN_ROWS; ++row) changed[row] = !before || (*before)[row] != rows[row];
  std::string text;
  for (unsigned row = 0; row < hw::SCREEN_ROWS; ++row) {
    if (!changed[row]) continue;
    std::string line;
    if (!before || !sameText((*before)[row], rows[row])) {
      line = trimmed(pc::rowText(rows[row].data(), hw::SCREEN_COLUMNS));
    } else if (std::bitset<256> own = ownAttributes(rows, row); own.any()) {
      line = trimmed(highlighted(rows[row], (*before)[row], own));
    } else {
      continue;
    }
    if (!line.empty() || !before) text += line + "\n";
  }
  while (text.ends_with("\n\n")) text.pop_back();
  if (text.find_first_not_of('\n') == std::string::npos) return std::nullopt;
  return text;
}

}  // namespace web
