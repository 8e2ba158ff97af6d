// .ANS and .XB brought onto the screens: each escape an art editor saves
// draws the cells it should, each file the import cannot take is refused
// with the byte where the fault lies, and what the import makes of a file
// renders as ansilove renders the file itself.
#include <gtest/gtest.h>

#include <optional>

#include "content/tools/ansi_format.h"
#include "content/tools/xbin_format.h"
#include "tests/content/tool_support.h"
#include "tests/support/png_pixels.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A SAUCE record of character art (ANSI) `width` columns wide, with the
// flags given (1: iCE colours), after the end-of-file byte.
Bytes withSauce(Bytes art, uint16_t width, uint8_t flags = 0, uint8_t dataType = 1) {
  art.push_back(0x1A);
  Bytes record(128, 0);
  const std::string id = "SAUCE00";
  std::copy(id.begin(), id.end(), record.begin());
  record[94] = dataType;
  record[95] = 1;
  record[96] = uint8_t(width);
  record[97] = uint8_t(width >> 8);
  record[105] = flags;
  art.insert(art.end(), record.begin(), record.end());
  return art;
}

struct Cell {
  int row, column;
  char character;
  uint8_t attribute;
};

struct Drawn {
  const char* what;
  Bytes file;
  std::vector<Cell> cells;  // cells that must hold these
  int rows;                 // rows imported
  const char* warning = nullptr;
};

uint8_t characterAt(const Bytes& image, int row, int column) { return image[size_t(row * 80 + column) * 2]; }
uint8_t attributeAt(const Bytes& image, int row, int column) { return image[size_t(row * 80 + column) * 2 + 1]; }

const std::string ESC = "\x1b[";

std::vector<Drawn> ansiCases() {
  return {
      {"plain text in light grey", bytesOf("ab"), {{0, 0, 'a', 0x07}, {0, 1, 'b', 0x07}, {0, 2, ' ', 0x07}}, 1},
      {"a carriage return and a line feed", bytesOf("ab\r\ncd"), {{1, 0, 'c', 0x07}}, 2},
      {"a line feed alone starts the next row at its left", bytesOf("ab\ncd"), {{1, 0, 'c', 0x07}}, 2},
      {"a carriage return alone writes over the row", bytesOf("ab\rX"), {{0, 0, 'X', 0x07}, {0, 1, 'b', 0x07}}, 1},
      {"a tab goes to the next multiple of eight", bytesOf("a\tb"), {{0, 8, 'b', 0x07}}, 1},
      {"foreground colours in the VGA's order", bytesOf(ESC + "31mR" + ESC + "34mB" + ESC + "33mY"),
       {{0, 0, 'R', 0x04}, {0, 1, 'B', 0x01}, {0, 2, 'Y', 0x06}}, 1},
      {"background colours", bytesOf(ESC + "41;32mG"), {{0, 0, 'G', 0x42}}, 1},
      {"bold is the bright foreground", bytesOf(ESC + "1;34mB" + ESC + "22mb"), {{0, 0, 'B', 0x09}, {0, 1, 'b', 0x01}},
       1},
      {"blink is attribute bit 7", bytesOf(ESC + "5;44mX" + ESC + "25mx"), {{0, 0, 'X', 0x97}, {0, 1, 'x', 0x17}}, 1},
      {"reverse swaps the colours", bytesOf(ESC + "7;31;42mR" + ESC + "27mr"), {{0, 0, 'R', 0x42}, {0, 1, 'r', 0x24}},
       1},
      {"reset and the defaults", bytesOf(ESC + "1;31;44mA" + ESC + "0mB" + ESC + "31;44m" + ESC + "39;49mC" + ESC + "mD"),
       {{0, 0, 'A', 0x1C}, {0, 1, 'B', 0x07}, {0, 2, 'C', 0x07}, {0, 3, 'D', 0x07}}, 1},
      {"cursor position, rows and columns from 1", bytesOf(ESC + "3;10HX" + ESC + "fY"),
       {{2, 9, 'X', 0x07}, {0, 0, 'Y', 0x07}}, 3},
      {"cursor up, down, forward and back", bytesOf(ESC + "2BA" + ESC + "AB" + ESC + "5CC" + ESC + "3DD"),
       {{2, 0, 'A', 0x07}, {1, 1, 'B', 0x07}, {1, 7, 'C', 0x07}, {1, 5, 'D', 0x07}}, 3},
      {"moves stop at the edges", bytesOf(ESC + "9AA" + ESC + "200CB" + ESC + "9A" + ESC + "300DC"),
       {{0, 0, 'C', 0x07}, {0, 79, 'B', 0x07}}, 1},
      {"the cursor saved and restored", bytesOf("ab" + ESC + "s\r\n\r\nc" + ESC + "uX"), {{0, 2, 'X', 0x07}}, 3},
      {"a full row then a line end leaves an empty row, as on DOS", bytesOf(std::string(80, '-') + "\r\nx"),
       {{0, 79, '-', 0x07}, {1, 0, ' ', 0x07}, {2, 0, 'x', 0x07}}, 3},
      {"a full row goes on in the next", bytesOf(std::string(80, '-') + "x"), {{1, 0, 'x', 0x07}}, 2},
      {"SAUCE's width wraps the lines", withSauce(bytesOf(std::string(41, '-')), 40),
       {{0, 39, '-', 0x07}, {0, 40, ' ', 0x07}, {1, 0, '-', 0x07}}, 2},
      {"the end-of-file mark ends the art", bytesOf("ab\x1a" "cd"), {{0, 1, 'b', 0x07}, {0, 2, ' ', 0x07}}, 1},
      {"iCE colours: a bright background is bit 7 as well", withSauce(bytesOf(ESC + "5;41mX"), 80, 1),
       {{0, 0, 'X', 0xC7}}, 1},
      {"clearing the screen takes the cursor home", bytesOf("abc\r\ndef" + ESC + "2JX"),
       {{0, 0, 'X', 0x07}, {0, 1, ' ', 0x07}, {1, 0, ' ', 0x07}}, 2},
      {"erasing to the end of the row", bytesOf("abcdef\r" + ESC + "2C" + ESC + "K"),
       {{0, 1, 'b', 0x07}, {0, 2, ' ', 0x07}, {0, 5, ' ', 0x07}}, 1},
      {"a sequence art does not use is left out, with a warning", bytesOf("a" + ESC + "?7hb"), {{0, 1, 'b', 0x07}}, 1,
       "terminal's mode setting"},
      {"an unknown colour code is left out, with a warning", bytesOf(ESC + "38;31mR"), {{0, 0, 'R', 0x04}}, 1,
       "the colour code 38"},
      {"other control sequences are left out, with a warning", bytesOf("a" + ESC + "5Sb"), {{0, 1, 'b', 0x07}}, 1,
       "ESC [ ... S does not draw art"},
  };
}

TEST(AnsiImport, EachEscapeDrawsTheCellsItShould) {
  for (const Drawn& c : ansiCases()) {
    std::vector<screens::Fault> faults, warnings;
    Bytes image = screens::readAnsi(c.file, "art.ans", faults, warnings);
    ASSERT_TRUE(faults.empty()) << c.what << ": " << faults.front().text();
    ASSERT_EQ(image.size(), size_t(c.rows) * 160) << c.what;
    for (const Cell& cell : c.cells) {
      EXPECT_EQ(characterAt(image, cell.row, cell.column), uint8_t(cell.character))
          << c.what << " at " << cell.row << "," << cell.column;
      EXPECT_EQ(attributeAt(image, cell.row, cell.column), cell.attribute)
          << c.what << " at " << cell.row << "," << cell.column;
    }
    if (c.warning) {
      ASSERT_EQ(warnings.size(), 1u) << c.what;
      EXPECT_NE(warnings[0].text().find(c.warning), std::string::npos) << c.what << ": " << warnings[0].text();
    } else {
      EXPECT_TRUE(warnings.empty()) << c.what << ": " << warnings.front().text();
    }
  }
}

struct Refusal {
  const char* what;
  Bytes file;
  const char* fault;
};

using Reader = Bytes (*)(const Bytes&, const std::string&, std::vector<screens::Fault>&, std::vector<screens::Fault>&);

// Each file is refused with one fault that begins as the case says, and no cells.
template <size_t N>
void expectRefusals(const Refusal (&cases)[N], Reader read, const std::string& path) {
  for (const Refusal& c : cases) {
    std::vector<screens::Fault> faults, warnings;
    Bytes image = read(c.file, path, faults, warnings);
    EXPECT_TRUE(image.empty()) << c.what;
    ASSERT_EQ(faults.size(), 1u) << c.what;
    EXPECT_EQ(faults[0].text().rfind(c.fault, 0), 0u) << c.what << ": " << faults[0].text();
  }
}

TEST(AnsiImport, WhatCannotBeDrawnIsRefusedWithItsByte) {
  const Refusal cases[] = {
      {"an escape that is not a control sequence", bytesOf("ab\x1b" "c"), "art.ans: byte 2: an escape (1Bh) that is not followed by '['"},
      {"a control sequence that does not end", bytesOf("ab" + ESC + "1;3"), "art.ans: byte 2: a control sequence that does not end"},
      {"a control sequence broken by a control byte", bytesOf(ESC + "1\n"), "art.ans: byte 0: a control sequence broken by the byte 0Ah"},
      {"a control sequence of too many parameters", bytesOf(ESC + std::string(40, ';') + "m"), "art.ans: byte 0: a control sequence of more than 16 parameters"},
      {"art below the text window", bytesOf(ESC + "420;1Hx"), "art.ans: byte 8: the art goes on past row 409"},
      {"art wider than a screen", withSauce(bytesOf("x"), 132), "art.ans: its SAUCE record gives the art 132 columns; a screen has 80"},
      {"a character 00h", bytesOf(std::string("ab\0", 3)), "art.ans: byte 2: character 00h has no form"},
      {"nothing drawn", bytesOf(ESC + "31m\r\n"), "art.ans: draws no cells"},
  };
  expectRefusals(cases, screens::readAnsi, "art.ans");
}

// An XBin header: width, height, the font's height and the flags.
Bytes xbin(uint16_t width, uint16_t height, uint8_t flags, const Bytes& rest, uint8_t fontHeight = 16) {
  Bytes file = bytesOf("XBIN\x1a");
  for (uint16_t v : {width, height}) {
    file.push_back(uint8_t(v));
    file.push_back(uint8_t(v >> 8));
  }
  file.push_back(fontHeight);
  file.push_back(flags);
  file.insert(file.end(), rest.begin(), rest.end());
  return file;
}

constexpr uint8_t PALETTE = 0x01, FONT = 0x02, COMPRESSED = 0x04;

TEST(XbinImport, PlainAndCompressedCellsComeInRowsOfEighty) {
  const Drawn cases[] = {
      {"plain cells", xbin(2, 2, 0, {'a', 0x1F, 'b', 0x2E, 'c', 0x07, 'd', 0x4F}),
       {{0, 0, 'a', 0x1F}, {0, 1, 'b', 0x2E}, {0, 2, ' ', 0x07}, {1, 0, 'c', 0x07}, {1, 1, 'd', 0x4F}}, 2},
      {"runs of each kind", xbin(8, 1, COMPRESSED, {0x01, 'a', 0x1F, 'b', 0x2E,  // two plain cells
                                                    0x41, 'c', 0x03, 0x04,       // one character, two attributes
                                                    0x81, 0x05, 'd', 'e',        // one attribute, two characters
                                                    0xC1, 'f', 0x06}),           // one cell, twice
       {{0, 0, 'a', 0x1F}, {0, 1, 'b', 0x2E}, {0, 2, 'c', 0x03}, {0, 3, 'c', 0x04}, {0, 4, 'd', 0x05},
        {0, 5, 'e', 0x05}, {0, 6, 'f', 0x06}, {0, 7, 'f', 0x06}, {0, 8, ' ', 0x07}}, 1},
      {"a run may go on into the next row", xbin(2, 2, COMPRESSED, {0xC3, 'x', 0x1E}),
       {{0, 1, 'x', 0x1E}, {1, 0, 'x', 0x1E}, {1, 1, 'x', 0x1E}}, 2},
      {"a palette of its own is not used", xbin(1, 1, PALETTE, [] { Bytes b(48, 9); b.push_back('p'); b.push_back(0x07); return b; }()),
       {{0, 0, 'p', 0x07}}, 1, "a palette of its own"},
      {"a font of its own is not used", xbin(1, 1, FONT, [] { Bytes b(8 * 256, 0xFF); b.push_back('f'); b.push_back(0x07); return b; }(), 8),
       {{0, 0, 'f', 0x07}}, 1, "a font of its own"},
  };
  for (const Drawn& c : cases) {
    std::vector<screens::Fault> faults, warnings;
    Bytes image = screens::readXbin(c.file, "art.xb", faults, warnings);
    ASSERT_TRUE(faults.empty()) << c.what << ": " << faults.front().text();
    ASSERT_EQ(image.size(), size_t(c.rows) * 160) << c.what;
    for (const Cell& cell : c.cells) {
      EXPECT_EQ(characterAt(image, cell.row, cell.column), uint8_t(cell.character)) << c.what;
      EXPECT_EQ(attributeAt(image, cell.row, cell.column), cell.attribute) << c.what;
    }
    EXPECT_EQ(warnings.size(), c.warning ? 1u : 0u) << c.what;
    if (c.warning && !warnings.empty()) {
      EXPECT_NE(warnings[0].text().find(c.warning), std::string::npos) << c.what;
    }
  }
}

TEST(XbinImport, WhatCannotBeReadIsRefusedWithItsByte) {
  const Refusal cases[] = {
      {"not an XBin", bytesOf("XBIM\x1a      "), "art.xb: byte 0: not an XBin file"},
      {"too short for a header", bytesOf("XBIN\x1a"), "art.xb: byte 0: not an XBin file"},
      {"wider than a screen", xbin(81, 1, 0, {}), "art.xb: byte 5: its header gives the art 81 columns"},
      {"no columns", xbin(0, 1, 0, {}), "art.xb: byte 5: its header gives the art 0 columns"},
      {"longer than the text window", xbin(80, 410, 0, {}), "art.xb: byte 7: its header gives the art 410 rows"},
      {"plain cells that end early", xbin(2, 1, 0, {'a', 0x07, 'b'}), "art.xb: byte 14: the file ends after 1 of the 2 cells"},
      {"compressed cells that end early", xbin(3, 1, COMPRESSED, {0xC0, 'a', 0x07}), "art.xb: byte 14: the file ends after 1 of the 3 cells"},
      {"a run past the last cell", xbin(2, 1, COMPRESSED, {0xC2, 'a', 0x07}), "art.xb: byte 11: a run of 3 cells goes past the last of the 2 cells"},
      {"a file that ends inside a run", xbin(4, 1, COMPRESSED, {0x03, 'a', 0x07}), "art.xb: byte 11: the file ends inside a run of 4 cells"},
      {"a file that ends inside its font", xbin(1, 1, FONT, Bytes(100, 0)), "art.xb: byte 111: the file ends inside its palette or font"},
      {"a character 00h", xbin(2, 1, 0, {'a', 0x07, 0, 0x07}), "art.xb:1:2: character 00h has no form"},
  };
  expectRefusals(cases, screens::readXbin, "art.xb");
}

class ArtImportAgainstAnsilove : public fixtures::ScratchTest {};

// Art as an editor saves it: colours, bold and blink, cursor moves, saving
// and restoring the cursor, full rows, an end-of-file mark and SAUCE.
Bytes sampleAnsi() {
  std::string art = ESC + "0;1;33;44m" + std::string(80, '\xDB') + "\r\n";
  art += ESC + "0;36m\xC9\xCD\xCD\xBB " + ESC + "1;37mQuorView" + ESC + "s" + ESC + "2B" + ESC + "31mbelow" + ESC +
         "u" + ESC + "32m after\r\n";
  art += ESC + "5;45;30m blink " + ESC + "0m" + ESC + "10C" + ESC + "1;34mfar" + ESC + "3D" + ESC + "35mX\r\n";
  art += ESC + "6;20H" + ESC + "7;32;41mreversed" + ESC + "0m\r\n";
  return withSauce(bytesOf(art), 80);
}

// The same cells as the import makes of them drawn by ansilove from the
// file itself and from the .BIN of what was imported: the two pictures are
// the same pixel for pixel.
TEST_F(ArtImportAgainstAnsilove, AnImportedFileRendersAsAnsiloveRendersIt) {
  struct Sample {
    const char* name;
    Bytes file;
  };
  Bytes xb = xbin(80, 3, COMPRESSED, [] {
    Bytes data;
    for (int row = 0; row < 3; ++row) {
      data.insert(data.end(), {0xC0 | 39, 0xB0, uint8_t(0x10 + row), 0x80 | 39, 0x4E});
      for (int i = 0; i < 40; ++i) data.push_back(uint8_t('A' + (i + row) % 26));
    }
    return data;
  }());
  for (const Sample& s : {Sample{"art.ans", sampleAnsi()}, Sample{"art.xb", xb}}) {
    fixtures::writeBytes(directory / s.name, s.file);
    ASSERT_EQ(fixtures::runIn(directory, std::string(SCREEN_TOOL) + " import " + s.name + " document1.screen").status, 0)
        << s.name;
    ASSERT_EQ(fixtures::runIn(directory, std::string(SCREEN_TOOL) + " export document1.screen imported.bin").status, 0);
    ASSERT_EQ(fixtures::runIn(directory, std::string(ANSILOVE_COMMAND) + " -q -o direct.png " + s.name).status, 0);
    ASSERT_EQ(fixtures::runIn(directory, std::string(ANSILOVE_COMMAND) + " -q -c 80 -o imported.png imported.bin").status,
              0);
    testing_support::PngPixels direct = testing_support::readPng(directory / "direct.png");
    testing_support::PngPixels imported = testing_support::readPng(directory / "imported.png");
    EXPECT_GT(direct.height, 0u) << s.name;
    EXPECT_TRUE(direct == imported) << s.name << ": ansilove draws " << direct.width << "x" << direct.height
                                    << " from the file, " << imported.width << "x" << imported.height
                                    << " from the import, or other pixels";
    std::filesystem::remove(directory / "document1.screen");
  }
}

TEST_F(ArtImportAgainstAnsilove, AnUnknownExtensionIsRefusedWithTheChoices) {
  fixtures::writeBytes(directory / "art.gif", bytesOf("GIF89a"));
  fixtures::CommandRun run = fixtures::runIn(directory, std::string(SCREEN_TOOL) + " import art.gif menu.screen");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "art.gif: the format follows the file's extension: .bin (binary text), .ans (ANSI art) or "
                        ".xb (XBin)\n");
  EXPECT_FALSE(std::filesystem::exists(directory / "menu.screen"));
}

}  // namespace
