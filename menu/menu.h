// The menu loop: keys, the glide of the selection and the sliding description,
// and the selected entry with the highlight and the description line drawn for
// it.
#pragma once

#include <cstdint>

#include "content/screens.h"  // the menu screen's rows, fields and description line
#include "display/program_state.h"  // menuRow

constexpr uint8_t ATTR_SELECTED = 0x1F;
constexpr int GLIDE_FRAMES = 15;
constexpr int STRIP_STEP = 5;

// What Enter on an entry that opens a document runs: the main sequence's
// passage into that entry's document and back to the menu.
using DocumentPassage = void (*)();

void runMenuLoop(DocumentPassage openDocument);
int8_t readMenuKey();
void glideSelection(int8_t direction);
void clearHighlight();
void highlightEntry();
void showDescription();
void showDescriptionStrip(uint16_t offset);
