#include "content/tools/screen_source.h"

#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "content/tools/text.h"
#include "files/excerpt.h"
#include "files/input_file.h"
#include "machine/cp437.h"

namespace screens {

std::string Fault::text() const {
  if (row == 0) return path + ": " + message;
  return path + ":" + std::to_string(row) + ":" + std::to_string(column) + ": " + message;
}

namespace {

struct Line {
  int number;  // 1-based line of the file
  std::string_view text;
};

struct LayerRow {
  std::vector<char32_t> cells;
  bool faulted = false;  // unreadable: its cells are not all there
};

std::vector<Line> splitLines(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<Line> lines;
  int number = 1;
  for (std::string_view line : linesOf(text)) lines.push_back({number++, line});
  return lines;
}

bool isLegendSymbol(char c) { return c > ' ' && c < 0x7F && c != '|'; }

std::optional<int> hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

class Parser {
 public:
  Parser(std::string_view text, const std::string& path, std::vector<Fault>& faults)
      : path_(path), faults_(faults), lines_(splitLines(text)) {}

  ScreenSource parse() {
    ScreenSource screen;
    screen.path = path_;
    size_t before = faults_.size();
    if (!readHeader(screen)) return screen;
    if (!expectKeyword("legend")) return screen;
    readLegend(screen);
    if (!expectKeyword("text")) return screen;
    std::vector<LayerRow> text = readLayer("text", "colour");
    if (!expectKeyword("colour")) return screen;
    std::vector<LayerRow> colour = readLayer("colour", nullptr);
    std::vector<uint8_t> image = buildImage(screen, text, colour);
    screen.complete = faults_.size() == before;
    if (screen.complete) screen.image = std::move(image);
    return screen;
  }

 private:
  void fault(int row, int column, std::string message) {
    faults_.push_back({path_, row, column, std::move(message)});
  }

  // Skips blank lines; returns the next line with content, if any.
  const Line* nextContentLine() {
    while (next_ < lines_.size() && isBlank(lines_[next_].text)) ++next_;
    return next_ < lines_.size() ? &lines_[next_] : nullptr;
  }

  int endLine() const { return lines_.empty() ? 1 : lines_.back().number; }

  bool readHeader(ScreenSource& screen) {
    while (next_ < lines_.size()) {
      std::string_view text = lines_[next_].text;
      if (!isBlank(text) && text.front() != '#') break;
      screen.preamble.emplace_back(text);
      ++next_;
    }
    const Line* line = nextContentLine();
    if (!line) {
      fault(endLine(), 1, "expected \"screen N\" naming the screen");
      return false;
    }
    ++next_;
    std::string_view rest = trimmed(line->text);
    if (!rest.starts_with("screen") || rest.size() == 6 || !isBlankChar(rest[6])) {
      fault(line->number, 1, "expected \"screen N\" naming the screen");
      return false;
    }
    std::string_view number = trimmed(rest.substr(6));
    if (number.size() != 1 || number[0] < '0' || number[0] > '7') {
      fault(line->number, 1, "the screen id must be one of 0..7, not " + files::excerpt(number));
      return false;
    }
    screen.id = number[0] - '0';
    screen.idLine = line->number;
    return true;
  }

  bool expectKeyword(std::string_view keyword) {
    const Line* line = nextContentLine();
    if (line && trimmed(line->text) == keyword) {
      ++next_;
      return true;
    }
    fault(line ? line->number : endLine(), 1, "expected \"" + std::string(keyword) + "\"");
    return false;
  }

  void readLegend(ScreenSource& screen) {
    while (const Line* line = nextContentLine()) {
      std::string_view text = line->text;
      if (trimmed(text) == "text") return;
      ++next_;
      size_t at = text.find_first_not_of(" \t");
      std::optional<LegendEntry> entry = legendEntry(text.substr(at), line->number, int(at) + 1);
      if (!entry) continue;
      bool known = false;
      for (const LegendEntry& other : screen.legend) known = known || other.symbol == entry->symbol;
      if (known) {
        fault(line->number, int(at) + 1, "'" + std::string(1, entry->symbol) + "' is already in the legend");
        continue;
      }
      screen.legend.push_back(std::move(*entry));
    }
  }

  // "<symbol> <two hex digits>[ comment]", starting at `column` of file line `line`.
  std::optional<LegendEntry> legendEntry(std::string_view text, int line, int column) {
    char symbol = text[0];
    if (!isLegendSymbol(symbol)) {
      fault(line, column, "a legend symbol is one printable ASCII character other than '|'");
      return std::nullopt;
    }
    size_t digits = text.find_first_not_of(" \t", 1);
    if (digits == 1 || digits == std::string_view::npos || digits + 2 > text.size()) {
      fault(line, column, "expected \"<symbol> <two hex digits>\"");
      return std::nullopt;
    }
    auto high = hexValue(text[digits]), low = hexValue(text[digits + 1]);
    if (!high || !low || (digits + 2 < text.size() && !isBlankChar(text[digits + 2]))) {
      fault(line, column + int(digits),
            "expected two hex digits for the attribute of '" + std::string(1, symbol) + "'");
      return std::nullopt;
    }
    return LegendEntry{symbol, uint8_t(*high * 16 + *low), std::string(trimmed(text.substr(digits + 2)))};
  }

  // The rows of a layer up to the line `until` (or the end of the file).
  std::vector<LayerRow> readLayer(const char* layer, const char* until) {
    std::vector<LayerRow> rows;
    while (const Line* line = nextContentLine()) {
      std::string_view text = trimmedEnd(line->text);
      if (until && trimmed(text) == until) break;
      ++next_;
      int row = int(rows.size()) + 1;
      if (text.front() != '|') {
        fault(line->number, 1, std::string(layer) + " layer: expected a row between '|' bars" +
                                   (until ? std::string(" or \"") + until + "\"" : std::string()));
        continue;
      }
      LayerRow decoded;
      std::string_view inner = text.substr(1);
      bool closed = inner.size() >= 1 && inner.back() == '|';
      if (closed) inner.remove_suffix(1);
      std::optional<size_t> bad = decodeUtf8(inner, decoded.cells);
      if (bad) {
        fault(row, int(*bad) + 1, std::string(layer) + " layer: not valid UTF-8");
      } else if (!closed) {
        fault(row, int(decoded.cells.size()) + 1, std::string(layer) + " layer: the row does not end with '|'");
      }
      decoded.faulted = bad || !closed;
      rows.push_back(std::move(decoded));
    }
    return rows;
  }

  // Returns for each row whether its length is right.
  std::vector<bool> checkRowLengths(const std::vector<LayerRow>& rows, const char* layer) {
    std::vector<bool> right;
    for (size_t r = 0; r < rows.size(); ++r) {
      size_t cells = rows[r].cells.size();
      bool last = r + 1 == rows.size();
      size_t before = faults_.size();
      if (rows[r].faulted) {
        right.push_back(false);
        continue;
      }
      if (cells > ROW_CELLS) {
        fault(int(r) + 1, int(ROW_CELLS) + 1, std::string(layer) + " layer: the row has " +
                                                  std::to_string(cells) + " cells; a row has 80");
      } else if (cells < ROW_CELLS && !last) {
        fault(int(r) + 1, int(cells) + 1, std::string(layer) + " layer: the row has " + std::to_string(cells) +
                                              " cells; only the last row may have fewer than 80");
      } else if (cells == 0) {
        fault(int(r) + 1, 1, std::string(layer) + " layer: the last row has no cells");
      }
      right.push_back(faults_.size() == before);
    }
    return right;
  }

  std::vector<uint8_t> buildImage(const ScreenSource& screen, const std::vector<LayerRow>& text,
                                  const std::vector<LayerRow>& colour) {
    if (text.empty()) fault(endLine(), 1, "text layer: a screen has at least one row");
    std::vector<bool> rightLength = checkRowLengths(text, "text");
    if (colour.size() != text.size()) {
      fault(int(std::min(colour.size(), text.size())) + 1, 1,
            "colour layer: it has " + std::to_string(colour.size()) + " rows, the text layer " +
                std::to_string(text.size()));
    }
    std::unordered_map<char32_t, uint8_t> attributes;
    for (const LegendEntry& entry : screen.legend) attributes.emplace(char32_t(entry.symbol), entry.attribute);
    std::vector<uint8_t> image;
    for (size_t r = 0; r < text.size() && r < colour.size(); ++r) {
      const std::vector<char32_t>& characters = text[r].cells;
      const std::vector<char32_t>& symbols = colour[r].cells;
      int row = int(r) + 1;
      if (symbols.size() != characters.size() && rightLength[r] && !colour[r].faulted) {
        fault(row, int(std::min(symbols.size(), characters.size())) + 1,
              "colour layer: the row has " + std::to_string(symbols.size()) + " cells, the text row " +
                  std::to_string(characters.size()));
      }
      bool rowFaulted = false;
      for (size_t c = 0; c < characters.size() && c < symbols.size(); ++c) {
        std::optional<uint8_t> code = codeFor(characters[c]);
        if (!code && !rowFaulted) {
          fault(row, int(c) + 1, "text layer: " + codePointName(characters[c]) + " has no code page 437 code");
          rowFaulted = true;
        }
        auto attribute = attributes.find(symbols[c]);
        if (attribute == attributes.end() && !rowFaulted) {
          fault(row, int(c) + 1, "colour layer: " + codePointName(symbols[c]) + " is not in the legend");
          rowFaulted = true;
        }
        if (code && attribute != attributes.end()) {
          image.push_back(*code);
          image.push_back(attribute->second);
        }
      }
    }
    return image;
  }

  const std::string& path_;
  std::vector<Fault>& faults_;
  std::vector<Line> lines_;
  size_t next_ = 0;
};

}  // namespace

ScreenSource parseScreen(std::string_view text, const std::string& path, std::vector<Fault>& faults) {
  return Parser(text, path, faults).parse();
}

std::optional<std::string> readTextFile(const std::filesystem::path& file, const std::string& path,
                                        std::vector<Fault>& faults) {
  files::Input input = files::readInput(file, INPUT_LIMIT);
  if (input.whole()) return std::move(input.bytes);
  faults.push_back({path, 0, 0, input.tooLong ? inputTooLong() : std::string("cannot be read: ") + std::strerror(input.error)});
  return std::nullopt;
}

std::string formatScreen(const ScreenSource& screen) {
  auto symbolOf = [&](uint8_t attribute) {
    for (const LegendEntry& entry : screen.legend) {
      if (entry.attribute == attribute) return entry.symbol;
    }
    throw std::logic_error("attribute without a legend symbol");
  };
  std::string out;
  for (const std::string& line : screen.preamble) out += line + "\n";
  out += "screen " + std::to_string(screen.id) + "\nlegend\n";
  for (const LegendEntry& entry : screen.legend) {
    static const char digits[] = "0123456789ABCDEF";
    out += "  ";
    out += entry.symbol;
    out += ' ';
    out += digits[entry.attribute >> 4];
    out += digits[entry.attribute & 15];
    if (!entry.comment.empty()) out += "  " + entry.comment;
    out += '\n';
  }
  size_t cells = screen.image.size() / 2;
  std::string text = "text\n", colour = "colour\n";
  for (size_t cell = 0; cell < cells; ++cell) {
    bool first = cell % ROW_CELLS == 0, last = cell % ROW_CELLS == ROW_CELLS - 1 || cell + 1 == cells;
    if (first) text += '|', colour += '|';
    uint8_t code = screen.image[2 * cell];
    if (code == 0) throw std::logic_error("character 00h cannot be written in a screen source");
    pc::appendUtf8(text, pc::cp437ToUnicode(code));
    colour += symbolOf(screen.image[2 * cell + 1]);
    if (last) text += "|\n", colour += "|\n";
  }
  return out + text + colour;
}

}  // namespace screens
