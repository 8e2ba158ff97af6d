// The screens that go with the program, as constant data converted at build
// time from the source files in content/screens/.
#pragma once

#include <cstdint>

enum ScreenId : int8_t {
  SCREEN_MENU = 0,
  SCREEN_DOCUMENT_1 = 1,
  SCREEN_DOCUMENT_2 = 2,
  SCREEN_DOCUMENT_3 = 3,
  SCREEN_DOCUMENT_4 = 4,
  SCREEN_DOCUMENT_5 = 5,
  SCREEN_EXIT = 6,
  SCREEN_HEADER = 7,
};
constexpr int SCREEN_COUNT = 8;

// Documents 1 to 4 are shown under the banner, which is loaded above them.
constexpr bool showsUnderBanner(int id) { return SCREEN_DOCUMENT_1 <= id && id <= SCREEN_DOCUMENT_4; }

// The menu screen as the menu loop draws on it and the screen tools check it:
// an entry field on each of rows 8..13 (counted from 1, as menuRow counts
// them), over columns 30..62 (counted from 0) in attribute 45h, and the
// description line on row 21 (counted from 0).
constexpr int8_t MENU_FIRST_ROW = 8;
constexpr int8_t MENU_LAST_ROW = 13;
constexpr int FIELD_FIRST_COLUMN = 30;
constexpr int FIELD_LAST_COLUMN = 62;
constexpr uint8_t ATTR_ENTRY = 0x45;
constexpr int DESCRIPTION_ROW = 21;

using ScreenImage = uint8_t;  // a run of TextCells: character, attribute, ...

struct ScreenTable {
  const ScreenImage* image[SCREEN_COUNT];
  uint32_t byteLength[SCREEN_COUNT];
  uint16_t rowCount[SCREEN_COUNT];
};
extern const ScreenTable screenTable;

constexpr int MENU_DESCRIPTION_COUNT = MENU_LAST_ROW - MENU_FIRST_ROW + 1;  // one for each entry
constexpr int MENU_DESCRIPTION_LENGTH = 80;
// Six lines of exactly 80 characters with nothing between them.
extern const char menuDescriptions[MENU_DESCRIPTION_COUNT * MENU_DESCRIPTION_LENGTH];
