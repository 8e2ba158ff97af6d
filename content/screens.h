// The screens that go with the program, as constant data converted at build
// time from the source files in content/screens/.
#pragma once

#include <cstdint>

// Each screen, by the id its source file in content/screens/ gives it.
enum ScreenId : int8_t {
  SCREEN_MENU = 0,        // menu.screen
  SCREEN_DOCUMENT_1 = 1,  // document1.screen, and so on: the documents in menu order
  SCREEN_DOCUMENT_2 = 2,
  SCREEN_DOCUMENT_3 = 3,
  SCREEN_DOCUMENT_4 = 4,
  SCREEN_DOCUMENT_5 = 5,
  SCREEN_EXIT = 6,    // farewell.screen: the farewell screen, shown as the program leaves
  SCREEN_HEADER = 7,  // banner.screen: the banner above documents 1 to 4
};
constexpr int SCREEN_COUNT = 8;

// Documents 1 to 4 are shown under the banner, which is loaded above them.
constexpr bool showsUnderBanner(int id) { return SCREEN_DOCUMENT_1 <= id && id <= SCREEN_DOCUMENT_4; }

// The menu's entries from the top, on rows one after another: the row each
// stands on (counted from 1, as menuRow counts them) and what Enter on it
// does, open a document or leave the program. The menu loop and the passage
// into a document both read it; the screen tools check the menu screen
// against it. Entry i has description i.
struct MenuEntry {
  int8_t row;
  int8_t document;  // the ScreenId Enter opens, or LEAVES_PROGRAM
};
constexpr int8_t LEAVES_PROGRAM = -1;
constexpr MenuEntry MENU_ENTRIES[] = {
    {8, SCREEN_DOCUMENT_1},  {9, SCREEN_DOCUMENT_2},  {10, SCREEN_DOCUMENT_3},
    {11, SCREEN_DOCUMENT_4}, {12, SCREEN_DOCUMENT_5}, {13, LEAVES_PROGRAM},
};
constexpr int MENU_ENTRY_COUNT = int(sizeof MENU_ENTRIES / sizeof MENU_ENTRIES[0]);
constexpr int8_t MENU_FIRST_ROW = MENU_ENTRIES[0].row;
constexpr int8_t MENU_LAST_ROW = MENU_ENTRIES[MENU_ENTRY_COUNT - 1].row;

// The entry on `row`, or none off the menu's rows.
constexpr const MenuEntry* menuEntryOn(int row) {
  return row >= MENU_FIRST_ROW && row <= MENU_LAST_ROW ? &MENU_ENTRIES[row - MENU_FIRST_ROW] : nullptr;
}

constexpr bool menuEntriesFollowOneAnother() {
  for (int i = 0; i < MENU_ENTRY_COUNT; ++i)
    if (MENU_ENTRIES[i].row != MENU_FIRST_ROW + i) return false;
  return true;
}
static_assert(menuEntriesFollowOneAnother(), "a glide moves the selection one row at a time");

// The menu screen as the menu loop draws on it and the screen tools check it:
// an entry field on each of the entries' rows, over columns 30..62 (counted
// from 0) in attribute 45h, and the description line on row 21 (counted
// from 0).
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

constexpr int MENU_DESCRIPTION_COUNT = MENU_ENTRY_COUNT;  // one for each entry
constexpr int MENU_DESCRIPTION_LENGTH = 80;
// Six lines of exactly 80 characters with nothing between them.
extern const char menuDescriptions[MENU_DESCRIPTION_COUNT * MENU_DESCRIPTION_LENGTH];
