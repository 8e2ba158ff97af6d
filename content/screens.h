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

using ScreenImage = uint8_t;  // a run of TextCells: character, attribute, ...

struct ScreenTable {
  const ScreenImage* image[SCREEN_COUNT];
  uint32_t byteLength[SCREEN_COUNT];
  uint16_t rowCount[SCREEN_COUNT];
};
extern const ScreenTable screenTable;

constexpr int MENU_DESCRIPTION_COUNT = 6;
constexpr int MENU_DESCRIPTION_LENGTH = 80;
// Six lines of exactly 80 characters with nothing between them.
extern const char menuDescriptions[MENU_DESCRIPTION_COUNT * MENU_DESCRIPTION_LENGTH];
