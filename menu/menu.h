// The menu loop: keys, the glide of the selection and the sliding description.
#pragma once

#include <cstdint>

constexpr int8_t MENU_FIRST_ROW = 8;
constexpr int8_t MENU_LAST_ROW = 13;
constexpr uint8_t ATTR_ENTRY = 0x45;
constexpr uint8_t ATTR_SELECTED = 0x1F;
constexpr int DESCRIPTION_ROW = 21;
constexpr int GLIDE_FRAMES = 15;
constexpr int STRIP_STEP = 5;
constexpr int FIELD_FIRST_COLUMN = 30;
constexpr int FIELD_LAST_COLUMN = 62;

void runMenuLoop();
int8_t readMenuKey();
void glideSelection(int8_t direction);
void clearHighlight();
void showDescriptionStrip(uint16_t offset);
