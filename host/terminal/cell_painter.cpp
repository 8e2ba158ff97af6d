#include "host/terminal/cell_painter.h"

#include <algorithm>
#include <cstdio>

#include "machine/cp437.h"

namespace terminal {
namespace {

// Unchanged cells between two changed ones are sent again when that is
// shorter than moving the cursor over them.
constexpr unsigned LONGEST_RESENT_GAP = 4;
constexpr uint32_t BLACK = 0x000000;
constexpr std::string_view RESET_COLOURS = "\x1b[0m";
constexpr std::string_view CLEAR_SCREEN = "\x1b[2J";
constexpr std::string_view HIDE_CURSOR = "\x1b[?25l";
constexpr std::string_view SHOW_CURSOR = "\x1b[?25h";
constexpr std::string_view SAVE_CURSOR = "\x1b" "7";  // its place and the colours
constexpr std::string_view RESTORE_CURSOR = "\x1b" "8";
constexpr std::string_view ERASE_LINE = "\x1b[2K";
constexpr std::string_view REVERSE = "\x1b[7m";

void appendColour(std::string& out, char plane, uint32_t rgb) {
  char text[24];
  int n = std::snprintf(text, sizeof text, "%c8;2;%u;%u;%u", plane, unsigned(rgb >> 16), unsigned((rgb >> 8) & 0xFF),
                        unsigned(rgb & 0xFF));
  out.append(text, size_t(n));
}

void appendCellText(std::string& out, char32_t character) { pc::appendUtf8(out, character); }

std::vector<std::string> wrapWords(const std::string& paragraph, unsigned width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < paragraph.size()) {
    size_t end = paragraph.find(' ', at);
    if (end == std::string::npos) end = paragraph.size();
    std::string word = paragraph.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    while (line.size() > width) {
      lines.emplace_back(line, 0, width);
      line.erase(0, width);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

void appendForeground(std::string& out, uint32_t rgb) {
  out += "\x1b[";
  appendColour(out, '3', rgb);
  out += 'm';
}

void appendBackground(std::string& out, uint32_t rgb) {
  out += "\x1b[";
  appendColour(out, '4', rgb);
  out += 'm';
}

void CellPainter::place(unsigned top, unsigned left) {
  top_ = top;
  left_ = left;
  shown_.reset();
}

std::string CellPainter::paint(const CellGrid& grid) {
  std::string out;
  if (!shown_) {
    out += RESET_COLOURS;
    appendBackground(out, BLACK);
    out += CLEAR_SCREEN;
    out += HIDE_CURSOR;
    pen_ = Pen{std::nullopt, BLACK};
    cursorVisible_ = false;
    shown_.emplace();
    shown_->cells.fill(Cell{U' ', BLACK, BLACK});
    shown_->cursor.reset();
  }

  bool cellsChanged = grid.cells != shown_->cells;
  if (cellsChanged && cursorVisible_) {
    out += HIDE_CURSOR;
    cursorVisible_ = false;
  }
  for (unsigned row = 0; cellsChanged && row < CellGrid::ROWS; ++row) {
    std::optional<unsigned> spanStart;
    unsigned spanEnd = 0;
    for (unsigned column = 0; column < CellGrid::COLUMNS; ++column) {
      if (grid.at(row, column) == shown_->at(row, column)) continue;
      if (spanStart && column - spanEnd > LONGEST_RESENT_GAP + 1) {
        drawSpan(out, grid, row, *spanStart, spanEnd);
        spanStart.reset();
      }
      if (!spanStart) spanStart = column;
      spanEnd = column;
    }
    if (spanStart) drawSpan(out, grid, row, *spanStart, spanEnd);
  }
  shown_->cells = grid.cells;

  if (grid.cursor && (cellsChanged || grid.cursor != shown_->cursor || !cursorVisible_)) {
    moveTo(out, grid.cursor->row, grid.cursor->column);
    if (!cursorVisible_) out += SHOW_CURSOR;
    cursorVisible_ = true;
  } else if (!grid.cursor && cursorVisible_) {
    out += HIDE_CURSOR;
    cursorVisible_ = false;
  }
  shown_->cursor = grid.cursor;
  return wrapped(std::move(out));
}

std::string CellPainter::notice(const std::vector<std::string>& paragraphs, unsigned rows, unsigned columns) {
  std::vector<std::string> lines;
  for (const std::string& paragraph : paragraphs) {
    if (!lines.empty()) lines.emplace_back();
    for (std::string& line : wrapWords(paragraph, std::max(columns, 1u))) lines.push_back(std::move(line));
  }
  std::string out(RESET_COLOURS);
  out += CLEAR_SCREEN;
  out += HIDE_CURSOR;
  unsigned first = rows > lines.size() ? unsigned(rows - lines.size()) / 2 : 0;
  for (unsigned i = 0; i < lines.size() && first + i < rows; ++i) {
    unsigned indent = columns > lines[i].size() ? unsigned(columns - lines[i].size()) / 2 : 0;
    char position[32];
    std::snprintf(position, sizeof position, "\x1b[%u;%uH", first + i + 1, indent + 1);
    out += position;
    out += lines[i];
  }
  shown_.reset();
  pen_ = Pen{};
  cursorVisible_ = false;
  return wrapped(std::move(out));
}

void CellPainter::forgetRow(unsigned row) {
  if (!shown_ || row < top_ || row >= top_ + CellGrid::ROWS) return;
  for (unsigned column = 0; column < CellGrid::COLUMNS; ++column)
    shown_->cells[(row - top_) * CellGrid::COLUMNS + column].character = U'\0';  // no cell the screen shows
}

void CellPainter::drawSpan(std::string& out, const CellGrid& grid, unsigned row, unsigned first, unsigned last) {
  moveTo(out, row, first);
  for (unsigned column = first; column <= last; ++column) drawCell(out, grid.at(row, column));
}

void CellPainter::drawCell(std::string& out, const Cell& cell) {
  bool shows = cell.character != U' ';
  bool background = pen_.background != cell.background;
  bool foreground = shows && pen_.foreground != cell.foreground;
  if (background || foreground) {
    out += "\x1b[";
    if (foreground) appendColour(out, '3', cell.foreground);
    if (foreground && background) out += ';';
    if (background) appendColour(out, '4', cell.background);
    out += 'm';
  }
  if (foreground) pen_.foreground = cell.foreground;
  pen_.background = cell.background;
  appendCellText(out, cell.character);
}

void CellPainter::moveTo(std::string& out, unsigned row, unsigned column) const {
  char position[32];
  int n = std::snprintf(position, sizeof position, "\x1b[%u;%uH", top_ + row + 1, left_ + column + 1);
  out.append(position, size_t(n));
}

std::string CellPainter::wrapped(std::string body) const {
  if (body.empty() || !synchronized_) return body;
  std::string out;
  out.reserve(body.size() + BEGIN_SYNCHRONIZED.size() + END_SYNCHRONIZED.size());
  out += BEGIN_SYNCHRONIZED;
  out += body;
  out += END_SYNCHRONIZED;
  return out;
}

std::string noteLine(std::string_view text, unsigned row, unsigned columns) {
  std::string_view shown = text.substr(0, columns > 2 ? columns - 2 : 0);
  char position[32];
  std::string out(SAVE_CURSOR);
  std::snprintf(position, sizeof position, "\x1b[%u;1H", row + 1);
  out += position;
  out += RESET_COLOURS;
  out += ERASE_LINE;
  std::snprintf(position, sizeof position, "\x1b[%u;%zuH", row + 1, (columns - shown.size()) / 2);
  out += position;
  out += REVERSE;
  out += ' ';
  out += shown;
  out += ' ';
  out += RESET_COLOURS;
  out += RESTORE_CURSOR;
  return out;
}

std::string blankLine(unsigned row) {
  char position[32];
  std::snprintf(position, sizeof position, "\x1b[%u;1H", row + 1);
  std::string out(SAVE_CURSOR);
  out += position;
  out += RESET_COLOURS;
  appendBackground(out, BLACK);
  out += ERASE_LINE;
  out += RESTORE_CURSOR;
  return out;
}

std::string farewellText(const CellGrid& grid, unsigned rows, unsigned width) {
  std::string out;
  unsigned columns = std::min(width, CellGrid::COLUMNS);
  for (unsigned row = 0; row < std::min(rows, CellGrid::ROWS); ++row) {
    unsigned end = columns;
    while (end > 0 && grid.at(row, end - 1) == Cell{U' ', BLACK, BLACK}) --end;
    std::optional<uint32_t> foreground, background;
    for (unsigned column = 0; column < end; ++column) {
      const Cell& cell = grid.at(row, column);
      if (cell.background != background) appendBackground(out, cell.background);
      if (cell.character != U' ' && cell.foreground != foreground) appendForeground(out, cell.foreground);
      background = cell.background;
      if (cell.character != U' ') foreground = cell.foreground;
      appendCellText(out, cell.character);
    }
    if (end > 0) out += RESET_COLOURS;
    out += "\r\n";
  }
  return out;
}

}  // namespace terminal
