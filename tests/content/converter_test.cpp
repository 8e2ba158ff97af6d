// The screen converter refuses content the program cannot show, naming file,
// row and column, and works out the row counts by the rule.
#include <gtest/gtest.h>

#include <functional>

#include "content/tools/descriptions.h"
#include "content/tools/screen_rules.h"
#include "tests/content/tool_support.h"

namespace {

using fixtures::ScreenSet;
using Faults = std::vector<std::string>;

std::string fullRow(const std::string& text) { return "|" + text + std::string(80 - text.size(), ' ') + "|"; }
std::string fullColour(const std::string& symbols) {
  return "|" + symbols + std::string(80 - symbols.size(), '.') + "|";
}

// The menu fixture with rows 15..22 stored (its last row made whole), row 22
// holding `row22` in 07h.
void extendMenuTo22(ScreenSet& set, const std::string& row22) {
  std::vector<std::string> lines = fixtures::splitLines(set.files.at("menu.screen"));
  size_t colourAt = set.layerLine("menu.screen", "colour", 0);
  std::vector<std::string> text(lines.begin(), lines.begin() + long(colourAt));
  std::vector<std::string> colour(lines.begin() + long(colourAt), lines.end());
  text.back() = fullRow("  end");
  colour.back() = fullColour(".....");
  for (int row = 16; row <= 22; ++row) {
    text.push_back(fullRow(row == 22 ? row22 : ""));
    colour.push_back(fullColour(""));
  }
  text.insert(text.end(), colour.begin(), colour.end());
  set.setLines("menu.screen", text);
}

void truncateRows(ScreenSet& set, const std::string& file, int keep) {
  std::vector<std::string> lines = fixtures::splitLines(set.files.at(file));
  size_t textRow1 = set.layerLine(file, "text", 1), colourAt = set.layerLine(file, "colour", 0);
  std::vector<std::string> kept(lines.begin(), lines.begin() + long(textRow1 + keep));
  kept.insert(kept.end(), lines.begin() + long(colourAt), lines.begin() + long(colourAt + 1 + keep));
  set.setLines(file, kept);
}

struct BrokenCase {
  const char* rule;
  std::function<void(ScreenSet&)> breakIt;
  Faults expected;
};

const BrokenCase BROKEN_CASES[] = {
    {"a character without a code page 437 code",
     [](ScreenSet& s) { s.setCell("document1.screen", "text", 2, 3, "\u2603"); },
     {"fixtures/document1.screen:2:3: text layer: U+2603 has no code page 437 code"}},
    {"a tab is not a character of the screen",
     [](ScreenSet& s) { s.setCell("document1.screen", "text", 2, 1, "\t"); },
     {"fixtures/document1.screen:2:1: text layer: U+0009 has no code page 437 code"}},
    {"malformed UTF-8",
     [](ScreenSet& s) { s.setCell("document1.screen", "text", 2, 3, "\xC3"); },
     {"fixtures/document1.screen:2:3: text layer: not valid UTF-8"}},
    {"a symbol not in the legend",
     [](ScreenSet& s) { s.setCell("document1.screen", "colour", 2, 6, "z"); },
     {"fixtures/document1.screen:2:6: colour layer: 'z' is not in the legend"}},
    {"a short row that is not the last",
     [](ScreenSet& s) { s.replaceLine("document1.screen", s.layerLine("document1.screen", "text", 1), "|" + std::string(79, ' ') + "|"); },
     {"fixtures/document1.screen:1:80: text layer: the row has 79 cells; only the last row may have fewer than 80"}},
    {"a row longer than 80 cells",
     [](ScreenSet& s) { s.replaceLine("document1.screen", s.layerLine("document1.screen", "text", 1), "|" + std::string(81, ' ') + "|"); },
     {"fixtures/document1.screen:1:81: text layer: the row has 81 cells; a row has 80"}},
    {"a row without its closing bar",
     [](ScreenSet& s) { s.replaceLine("document1.screen", s.layerLine("document1.screen", "text", 3), "| -*- "); },
     {"fixtures/document1.screen:3:5: text layer: the row does not end with '|'"}},
    {"an empty last row",
     [](ScreenSet& s) {
       s.replaceLine("document1.screen", s.layerLine("document1.screen", "text", 3), "||");
       s.replaceLine("document1.screen", s.layerLine("document1.screen", "colour", 3), "||");
     },
     {"fixtures/document1.screen:3:1: text layer: the last row has no cells"}},
    {"the layers disagreeing on a row's length",
     [](ScreenSet& s) { s.replaceText("document1.screen", "|.EEE.|", "|.EEE|"); },
     {"fixtures/document1.screen:3:5: colour layer: the row has 4 cells, the text row 5"}},
    {"the layers disagreeing on the rows",
     [](ScreenSet& s) { s.replaceText("document1.screen", "|.EEE.|\n", ""); },
     {"fixtures/document1.screen:3:1: colour layer: it has 2 rows, the text layer 3"}},
    {"an attribute with bit 7 set",
     [](ScreenSet& s) { s.replaceText("document1.screen", "  E 0E", "  E 8E"); },
     {"fixtures/document1.screen:2:3: colour layer: attribute 8Eh has bit 7 set (blink)"}},
    {"a banner of partial rows",
     [](ScreenSet& s) {
       std::string file = "banner.screen";
       for (const char* layer : {"text", "colour"}) {
         size_t line = s.layerLine(file, layer, 2);
         std::string row = fixtures::splitLines(s.files.at(file)).at(line);
         std::vector<char32_t> cells;
         screens::decodeUtf8(row, cells);
         std::string shortened;
         for (size_t c = 0; c <= 40; ++c) pc::appendUtf8(shortened, cells[c]);
         s.replaceLine(file, line, shortened + "|");
       }
     },
     {"fixtures/banner.screen:2:41: the banner's last row has 40 cells; the banner stands above the documents in "
      "whole rows of 80"}},
    {"a menu field cell in another attribute",
     [](ScreenSet& s) { s.setCell("menu.screen", "colour", 9, 40, "."); },
     {"fixtures/menu.screen:9:40: colour layer: an entry field cell has attribute 07h; the fields (columns "
      "31..63) are 45h, or 40h on a blank"}},
    {"a menu field cell in 40h that is not blank",
     [](ScreenSet& s) {
       s.replaceText("menu.screen", "  e 45", "  f 40\n  e 45");
       s.setCell("menu.screen", "colour", 9, 32, "f");
     },
     {"fixtures/menu.screen:9:32: colour layer: an entry field cell has attribute 40h; the fields (columns "
      "31..63) are 45h, or 40h on a blank"}},
    {"a menu that ends before its fields",
     [](ScreenSet& s) { truncateRows(s, "menu.screen", 10); },
     {"fixtures/menu.screen:11:31: the menu ends before its six entry fields (rows 8..13, columns 31..63 of the "
      "layers)"}},
    {"a menu that stores something in the description line",
     [](ScreenSet& s) { extendMenuTo22(s, "    x"); },
     {"fixtures/menu.screen:22:5: row 22 of the menu is its description line: it may hold only blanks (20h on "
      "07h)"}},
    {"a document too large for the window under the banner",
     [](ScreenSet& s) { s.files["document1.screen"] = fixtures::plainScreen(1, 407, 49); },
     {"fixtures/document1.screen:408:49: the screen is 65218 bytes and does not fit the 65,536 bytes of the text "
      "window less the banner's 320; this is its first cell past the end"}},
    {"document 5 too large for the window",
     [](ScreenSet& s) { s.files["document5.screen"] = fixtures::plainScreen(5, 409, 49); },
     {"fixtures/document5.screen:410:49: the screen is 65538 bytes and does not fit the 65,536 bytes of the text "
      "window; this is its first cell past the end"}},
    {"a menu too large for the window",
     [](ScreenSet& s) {
       std::string menu = fixtures::plainScreen(0, 409, 49);
       s.files["menu.screen"] = menu;
     },
     {"fixtures/menu.screen:410:49: the screen is 65538 bytes and does not fit the 65,536 bytes of the text "
      "window; this is its first cell past the end",
      "fixtures/menu.screen:8:31: colour layer: an entry field cell has attribute 07h; the fields (columns 31..63) "
      "are 45h, or 40h on a blank",
      "fixtures/menu.screen:9:31: colour layer: an entry field cell has attribute 07h; the fields (columns 31..63) "
      "are 45h, or 40h on a blank",
      "fixtures/menu.screen:10:31: colour layer: an entry field cell has attribute 07h; the fields (columns 31..63) "
      "are 45h, or 40h on a blank",
      "fixtures/menu.screen:11:31: colour layer: an entry field cell has attribute 07h; the fields (columns 31..63) "
      "are 45h, or 40h on a blank",
      "fixtures/menu.screen:12:31: colour layer: an entry field cell has attribute 07h; the fields (columns 31..63) "
      "are 45h, or 40h on a blank",
      "fixtures/menu.screen:13:31: colour layer: an entry field cell has attribute 07h; the fields (columns 31..63) "
      "are 45h, or 40h on a blank",
      "fixtures/menu.screen:22:1: row 22 of the menu is its description line: it may hold only blanks (20h on "
      "07h)"}},
    {"a farewell screen too large for B800h",
     [](ScreenSet& s) { s.files["farewell.screen"] = fixtures::plainScreen(6, 204, 65); },
     {"fixtures/farewell.screen:205:65: the screen is 32770 bytes and does not fit the 32,768 bytes of text memory "
      "at B800h; this is its first cell past the end"}},
    {"a missing screen",
     [](ScreenSet& s) { s.files.erase("farewell.screen"); },
     {"fixtures/farewell.screen: missing: no screen source has id 6 (the farewell screen)"}},
    {"a duplicate screen id",
     [](ScreenSet& s) { s.replaceText("document2.screen", "screen 2", "screen 1"); },
     {"fixtures/document2.screen:3:1: screen 1 is fixtures/document1.screen already",
      "fixtures/document2.screen: missing: no screen source has id 2 (document 2)"}},
    {"a screen id out of range",
     [](ScreenSet& s) { s.replaceText("document1.screen", "screen 1", "screen 9"); },
     {"fixtures/document1.screen:3:1: the screen id must be one of 0..7, not \"9\"",
      "fixtures/document1.screen: missing: no screen source has id 1 (document 1)"}},
    {"a section keyword misspelt",
     [](ScreenSet& s) { s.replaceText("document1.screen", "legend\n", "legnd\n"); },
     {"fixtures/document1.screen:4:1: expected \"legend\""}},
    {"a legend entry without two hex digits",
     [](ScreenSet& s) { s.replaceText("document1.screen", "  E 0E", "  E 0G"); },
     {"fixtures/document1.screen:6:5: expected two hex digits for the attribute of 'E'",
      "fixtures/document1.screen:2:3: colour layer: 'E' is not in the legend",
      "fixtures/document1.screen:3:2: colour layer: 'E' is not in the legend"}},
    {"a legend symbol given twice",
     [](ScreenSet& s) { s.replaceText("document1.screen", "  E 0E", "  E 0E\n  E 0F"); },
     {"fixtures/document1.screen:7:3: 'E' is already in the legend"}},
    {"a legend symbol that is the bar",
     [](ScreenSet& s) { s.replaceText("document1.screen", "  E 0E", "  E 0E\n  | 0F"); },
     {"fixtures/document1.screen:7:3: a legend symbol is one printable ASCII character other than '|'"}},
    {"five menu descriptions",
     [](ScreenSet& s) { s.replaceText("descriptions.txt", "Leave.\n", ""); },
     {"fixtures/descriptions.txt:6:1: the file has 5 lines; it holds exactly six, one description per menu entry"}},
    {"a menu description wider than its line",
     [](ScreenSet& s) { s.replaceText("descriptions.txt", "The second entry.", std::string(81, 'a')); },
     {"fixtures/descriptions.txt:2:81: the description has 81 characters; it must fit the 80 columns of its line"}},
    {"a menu description with a character the screen cannot show",
     [](ScreenSet& s) { s.replaceText("descriptions.txt", "Four.", "Four \u2603"); },
     {"fixtures/descriptions.txt:4:6: U+2603 has no code page 437 code"}},
};

class BrokenScreens : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenScreens, AreRefusedNamingFileRowAndColumn) {
  ScreenSet set = ScreenSet::load();
  ASSERT_EQ(set.faults(), Faults{});
  GetParam().breakIt(set);
  EXPECT_EQ(set.faults(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(EachRule, BrokenScreens, testing::ValuesIn(BROKEN_CASES),
                         [](const testing::TestParamInfo<BrokenCase>& info) {
                           std::string name;
                           for (char c : std::string(info.param.rule)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

TEST(ScreenRules, AcceptTheLimitsThemselves) {
  ScreenSet set = ScreenSet::load();
  set.files["document1.screen"] = fixtures::plainScreen(1, 407, 48);  // 65,536 with the banner's 320
  set.files["document5.screen"] = fixtures::plainScreen(5, 409, 48);  // 65,536
  set.files["farewell.screen"] = fixtures::plainScreen(6, 204, 64);   // 32,768
  extendMenuTo22(set, "");  // row 22 stored, blank
  set.replaceText("menu.screen", "  e 45", "  f 40\n  e 45");
  set.setCell("menu.screen", "colour", 9, 40, "f");  // 40h on a blank field cell
  EXPECT_EQ(set.faults(), Faults{});
}

TEST(ScreenRules, CountRowsAsTheWindowHoldsThem) {
  struct Case {
    int id;
    size_t byteLength;
    uint16_t rows;
  };
  constexpr size_t BANNER = 1760;
  for (Case c : {Case{1, 2570, 28}, Case{2, 2730, 29}, Case{3, 12492, 90}, Case{4, 7210, 57}, Case{5, 4330, 28},
                 Case{5, 160, 1}, Case{5, 161, 2}, Case{1, 160, 12}, Case{0, 3032, 25}, Case{0, 8000, 25},
                 Case{6, 3012, 25}, Case{7, 1760, 11}}) {
    EXPECT_EQ(screens::rowCountFor(c.id, c.byteLength, BANNER), c.rows) << "screen " << c.id << ", " << c.byteLength;
  }
}

TEST(MenuDescriptions, AreCentredWithTheOddSpaceInFront) {
  const char* texts[] = {"Generic information about the Quorle musicdisk.",
                         "Information about the structure of our group.",
                         "The Top Ten Frequently Asked Questions about Quorle.",
                         "This month's newsletter.",
                         "This month's list of contributors.",
                         "Exit the Quorle information viewer."};
  const size_t inFront[] = {17, 18, 14, 28, 23, 23};
  std::string file;
  for (const char* text : texts) file += std::string(text) + "\n";
  std::vector<screens::Fault> faults;
  std::optional<std::string> strip = screens::parseDescriptions(file, "descriptions.txt", faults);
  ASSERT_TRUE(strip);
  ASSERT_EQ(strip->size(), 480u);
  for (int line = 0; line < 6; ++line) {
    std::string expected = std::string(inFront[line], ' ') + texts[line];
    expected.resize(80, ' ');
    EXPECT_EQ(strip->substr(size_t(line) * 80, 80), expected);
  }
}

TEST(MenuDescriptions, MapCharactersToCodePage437AndIgnoreLineEndStyle) {
  std::vector<screens::Fault> faults;
  auto strip = screens::parseDescriptions("caf\u00E9\r\nb\nc\nd\ne\nf", "descriptions.txt", faults);
  ASSERT_TRUE(strip) << faults.front().text();
  EXPECT_EQ(strip->substr(38, 4), "caf\x82");
}

// The converter as the build runs it.
class Converter : public fixtures::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    set.write(directory / "fixtures");
  }
  fixtures::CommandRun convert() {
    return fixtures::runIn(directory, "'" SCREEN_CONVERTER "' screen_data.cpp fixtures/descriptions.txt fixtures/*.screen");
  }

  ScreenSet set = ScreenSet::load();
};

TEST_F(Converter, WritesTheScreenTableAndDescriptions) {
  fixtures::CommandRun run = convert();
  ASSERT_EQ(run.status, 0) << run.errors;
  std::string data = fixtures::readFile(directory / "screen_data.cpp");
  EXPECT_NE(data.find("const ScreenImage menuImage[2250] = {"), std::string::npos);
  EXPECT_NE(data.find("{2250, 330, 330, 330, 330, 330, 170, 320},\n    {25, 5, 5, 5, 5, 3, 25, 2},"),
            std::string::npos);
  EXPECT_NE(data.find("const char menuDescriptions[MENU_DESCRIPTION_COUNT * MENU_DESCRIPTION_LENGTH] = {"),
            std::string::npos);
}

TEST_F(Converter, FailsWithTheFaultsAndLeavesItsOutputAlone) {
  std::ofstream(directory / "screen_data.cpp") << "previous";
  set.setCell("document3.screen", "colour", 2, 7, "?");
  set.files.erase("banner.screen");
  std::filesystem::remove(directory / "fixtures" / "banner.screen");
  set.write(directory / "fixtures");

  fixtures::CommandRun run = convert();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            "fixtures/document3.screen:2:7: colour layer: '?' is not in the legend\n"
            "fixtures/banner.screen: missing: no screen source has id 7 (the banner)\n");
  EXPECT_EQ(fixtures::readFile(directory / "screen_data.cpp"), "previous");
}

}  // namespace
