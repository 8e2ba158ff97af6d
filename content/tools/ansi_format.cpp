#include "content/tools/ansi_format.h"

#include <algorithm>
#include <optional>

#include "content/tools/sauce.h"

namespace screens {
namespace {

constexpr uint8_t ESCAPE = 0x1B, CONTROL_SEQUENCE = '[';
constexpr int TAB_STOP = 8;
constexpr size_t MAX_CELLS = TEXT_WINDOW_BYTES / 2;
constexpr int MAX_PARAMETER = 9999;  // larger counts say no more than this on a screen
constexpr size_t MAX_PARAMETERS = 16;

std::string byteAt(size_t offset) { return "byte " + std::to_string(offset) + ": "; }

// The SGR state, composed into an attribute byte as ANSI.SYS does: bold is
// the bright half of the foreground, blink bit 7 (a bright background where
// the art is drawn for iCE colours: the same bit).
struct Pen {
  uint8_t foreground = 7, background = 0;
  bool bold = false, blink = false, reverse = false;
  uint8_t attribute() const {
    uint8_t fore = reverse ? background : foreground, back = reverse ? foreground : background;
    return uint8_t((blink ? 0x80 : 0) | back << 4 | (bold ? 0x08 : 0) | fore);
  }
};

// Colour numbers of the escape codes (red is 1) to the VGA's (red is 4).
constexpr uint8_t VGA_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

class Drawing {
 public:
  Drawing(const std::string& path, int width, std::vector<Fault>& faults, std::vector<Fault>& warnings)
      : path_(path), width_(width), faults_(faults), warnings_(warnings) {}

  // Draws the bytes from `begin` to `end`; false at the first fault.
  bool draw(const std::vector<uint8_t>& file, size_t end) {
    for (size_t at = 0; at < end && faults_.empty();) {
      uint8_t byte = file[at];
      if (byte == ESCAPE) {
        at = sequence(file, at, end);
        continue;
      }
      character(byte, at);
      ++at;
    }
    return faults_.empty();
  }

  std::vector<uint8_t> image() const {
    std::vector<uint8_t> cells(size_t(rows_) * ROW_CELLS * 2);
    for (size_t i = 0; i < cells.size(); i += 2) {
      cells[i] = BLANK_CHARACTER;
      cells[i + 1] = BLANK_ATTRIBUTE;
    }
    std::copy_n(cells_.begin(), std::min(cells_.size(), cells.size()), cells.begin());
    return cells;
  }

 private:
  void fault(size_t at, const std::string& message) { faults_.push_back({path_, 0, 0, byteAt(at) + message}); }
  void warn(size_t at, const std::string& message) { warnings_.push_back({path_, 0, 0, byteAt(at) + message}); }

  void character(uint8_t byte, size_t at) {
    switch (byte) {
      case '\r': column_ = 0; return;
      case '\n': ++row_; column_ = 0; return;
      case '\t': column_ = std::min(width_ - 1, (column_ / TAB_STOP + 1) * TAB_STOP); return;
      case 0: fault(at, "character 00h has no form in a screen source; a blank is 20h"); return;
      default: break;
    }
    put(byte, at);
    // As ANSI.SYS does: the last column's character takes the cursor to the
    // start of the next row, so a full row followed by a line end leaves an
    // empty row, and art made for DOS leaves the line end out.
    if (++column_ == width_) {
      ++row_;
      column_ = 0;
    }
  }

  void put(uint8_t byte, size_t at) {
    size_t cell = size_t(row_) * ROW_CELLS + size_t(column_);
    if (cell >= MAX_CELLS) {
      fault(at, "the art goes on past row " + std::to_string(MAX_CELLS / ROW_CELLS) +
                    ", beyond what the 64 KiB text window holds");
      return;
    }
    if (cells_.size() <= 2 * cell) grow(cell);
    cells_[2 * cell] = byte;
    cells_[2 * cell + 1] = pen_.attribute();
    rows_ = std::max(rows_, row_ + 1);
  }

  void grow(size_t cell) {
    size_t size = (cell / ROW_CELLS + 1) * ROW_CELLS * 2, old = cells_.size();
    cells_.resize(size);
    for (size_t i = old; i < size; i += 2) {
      cells_[i] = BLANK_CHARACTER;
      cells_[i + 1] = BLANK_ATTRIBUTE;
    }
  }

  void erase(size_t from, size_t to) {  // cells [from, to) of what is drawn
    uint8_t attribute = pen_.attribute();
    for (size_t cell = from; cell < to && 2 * cell < cells_.size(); ++cell) {
      cells_[2 * cell] = BLANK_CHARACTER;
      cells_[2 * cell + 1] = attribute;
    }
  }

  // ESC [ parameters final: returns where the next byte is.
  size_t sequence(const std::vector<uint8_t>& file, size_t at, size_t end) {
    if (at + 1 >= end || file[at + 1] != CONTROL_SEQUENCE) {
      fault(at, "an escape (1Bh) that is not followed by '['; art uses only control sequences, ESC [");
      return end;
    }
    size_t next = at + 2;
    bool privateMode = next < end && (file[next] == '?' || file[next] == '=' || file[next] == '>');
    if (privateMode) ++next;
    std::vector<int> parameters;
    std::optional<int> number;
    for (; next < end; ++next) {
      uint8_t byte = file[next];
      if (byte >= '0' && byte <= '9') {
        number = std::min(MAX_PARAMETER, number.value_or(0) * 10 + (byte - '0'));
      } else if (byte == ';') {
        parameters.push_back(number.value_or(-1));
        number.reset();
      } else {
        break;
      }
      if (parameters.size() > MAX_PARAMETERS) {
        fault(at, "a control sequence of more than " + std::to_string(MAX_PARAMETERS) + " parameters");
        return end;
      }
    }
    if (next >= end || file[next] < 0x40 || file[next] > 0x7E) {
      fault(at, next >= end ? "a control sequence that does not end before the art does"
                            : "a control sequence broken by the byte " + hex(file[next]));
      return end;
    }
    if (number || !parameters.empty()) parameters.push_back(number.value_or(-1));
    if (privateMode) {
      warn(at, "a terminal's mode setting (ESC [ " + std::string(1, char(file[at + 2])) + " ... " +
                   char(file[next]) + ") says nothing of the art; left out");
    } else {
      control(char(file[next]), parameters, at);
    }
    return next + 1;
  }

  static std::string hex(uint8_t byte) {
    const char* digits = "0123456789ABCDEF";
    return std::string{digits[byte >> 4], digits[byte & 15], 'h'};
  }

  static int count(const std::vector<int>& parameters, size_t i) {
    return i < parameters.size() && parameters[i] > 0 ? parameters[i] : 1;
  }

  void control(char final, const std::vector<int>& p, size_t at) {
    switch (final) {
      case 'A': row_ = std::max(0, row_ - count(p, 0)); return;
      case 'B': row_ += count(p, 0); return;
      case 'C': column_ = std::min(width_ - 1, column_ + count(p, 0)); return;
      case 'D': column_ = std::max(0, column_ - count(p, 0)); return;
      case 'H':
      case 'f':
        row_ = count(p, 0) - 1;
        column_ = std::min(width_, count(p, 1)) - 1;
        return;
      case 's': saved_ = {row_, column_}; return;
      case 'u': row_ = saved_.first; column_ = saved_.second; return;
      case 'm': colours(p, at); return;
      case 'J': eraseScreen(p.empty() ? 0 : p[0], at); return;
      case 'K': eraseLine(p.empty() ? 0 : p[0]); return;
      default:
        warn(at, std::string("the control sequence ESC [ ... ") + final + " does not draw art; left out");
    }
  }

  void colours(std::vector<int> p, size_t at) {
    if (p.empty()) p.push_back(0);
    for (int code : p) {
      if (code <= 0) {
        pen_ = Pen{};
      } else if (code == 1) {
        pen_.bold = true;
      } else if (code == 5 || code == 6) {
        pen_.blink = true;
      } else if (code == 7) {
        pen_.reverse = true;
      } else if (code == 22) {
        pen_.bold = false;
      } else if (code == 25) {
        pen_.blink = false;
      } else if (code == 27) {
        pen_.reverse = false;
      } else if (code >= 30 && code <= 37) {
        pen_.foreground = VGA_COLOUR[code - 30];
      } else if (code == 39) {
        pen_.foreground = Pen{}.foreground;
      } else if (code >= 40 && code <= 47) {
        pen_.background = VGA_COLOUR[code - 40];
      } else if (code == 49) {
        pen_.background = Pen{}.background;
      } else {
        warn(at, "the colour code " + std::to_string(code) + " (ESC [ " + std::to_string(code) +
                     " m) is not one of the VGA's text colours; left out");
      }
    }
  }

  void eraseScreen(int how, size_t at) {
    size_t cursor = size_t(row_) * ROW_CELLS + size_t(column_);
    if (how == 0) erase(cursor, MAX_CELLS);
    if (how == 1) erase(0, cursor + 1);
    if (how == 2) {
      erase(0, MAX_CELLS);
      row_ = column_ = 0;  // as ANSI.SYS leaves it
    }
    if (how > 2) warn(at, "ESC [ " + std::to_string(how) + " J erases nothing art knows of; left out");
  }

  void eraseLine(int how) {
    size_t start = size_t(row_) * ROW_CELLS, cursor = start + size_t(column_);
    if (how == 0) erase(cursor, start + ROW_CELLS);
    if (how == 1) erase(start, cursor + 1);
    if (how == 2) erase(start, start + ROW_CELLS);
  }

  const std::string& path_;
  int width_;
  std::vector<Fault>& faults_;
  std::vector<Fault>& warnings_;
  std::vector<uint8_t> cells_;  // character, attribute, ... of the rows drawn so far
  int row_ = 0, column_ = 0, rows_ = 0;
  std::pair<int, int> saved_{0, 0};
  Pen pen_;
};

}  // namespace

std::vector<uint8_t> readAnsi(const std::vector<uint8_t>& file, const std::string& path, std::vector<Fault>& faults,
                              std::vector<Fault>& warnings) {
  size_t before = faults.size();
  std::vector<Fault> found;
  std::optional<Sauce> sauce = readSauce(file, path, warnings);
  int width = int(ROW_CELLS);
  if (sauce && sauce->dataType == SAUCE_CHARACTER && sauce->width != 0) {
    if (sauce->width > ROW_CELLS) {
      faults.push_back({path, 0, 0,
                        "its SAUCE record gives the art " + std::to_string(sauce->width) +
                            " columns; a screen has 80"});
      return {};
    }
    width = sauce->width;
  }
  // The art ends at the end-of-file byte, or where the SAUCE record begins.
  size_t end = sauce ? sauce->artEnd : file.size();
  end = size_t(std::find(file.begin(), file.begin() + ptrdiff_t(end), END_OF_FILE) - file.begin());
  Drawing drawing(path, width, found, warnings);
  if (!drawing.draw(file, end)) {
    faults.insert(faults.end(), found.begin(), found.end());
    return {};
  }
  std::vector<uint8_t> image = drawing.image();
  if (image.empty()) faults.push_back({path, 0, 0, "draws no cells"});
  return faults.size() == before ? image : std::vector<uint8_t>{};
}

}  // namespace screens
