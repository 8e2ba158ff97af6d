#include "menu/menu.h"

#include "content/screens.h"
#include "display/access.h"
#include "display/raster.h"
#include "display/runtime.h"

namespace {

// Plain keys give their character, extended keys their scan code after a 0,
// so Up and the capital H share a code, as do Down and the capital P.
constexpr uint8_t EXTENDED_KEY = 0x00;
constexpr int8_t KEY_ENTER = 0x0D;
constexpr int8_t KEY_ESC = 0x1B;
constexpr int8_t KEY_UP = 0x48;
constexpr int8_t KEY_DOWN = 0x50;

constexpr int SCAN_LINES_PER_ROW = int(hw::CHARACTER_HEIGHT);
constexpr uint16_t LAST_STRIP_OFFSET = (MENU_DESCRIPTION_COUNT - 1) * MENU_DESCRIPTION_LENGTH;

uint16_t cellOffset(int row, int column) { return uint16_t(row * int(ROW_BYTES) + column * 2); }

bool isMenuEntry(int row) { return menuEntryOn(row) != nullptr; }

bool leavesProgram(int row) {
  const MenuEntry* entry = menuEntryOn(row);
  return entry && entry->document == LEAVES_PROGRAM;
}

// The first scan line of the entry on `row` (1-based, as menuRow counts).
uint16_t entryScanLine(int row) { return uint16_t(SCAN_LINES_PER_ROW * (row - 1)); }

// The strip offset at which the entry on `row` shows its own description.
uint16_t restingStripOffset(int row) { return uint16_t(MENU_DESCRIPTION_LENGTH * (row - MENU_FIRST_ROW)); }

// Returns the key code as it stands after the key has been handled: Enter on
// the entry that leaves does as Esc does.
int8_t actOnKey(int8_t key, DocumentPassage openDocument) {
  switch (key) {
    case KEY_ENTER:
      if (leavesProgram(menuRow)) return KEY_ESC;
      openDocument();
      break;
    case KEY_UP:
      if (menuRow > MENU_FIRST_ROW) glideSelection(-1);
      break;
    case KEY_DOWN:
      if (menuRow < MENU_LAST_ROW) glideSelection(+1);
      break;
    default:
      break;
  }
  return key;
}

void paintField(uint8_t attribute) {
  for (int column = FIELD_FIRST_COLUMN; column <= FIELD_LAST_COLUMN; ++column)
    pokeByte(TEXT_WINDOW_SEGMENT, uint16_t(cellOffset(menuRow - 1, column) + 1), attribute);
}

}  // namespace

void runMenuLoop(DocumentPassage openDocument) {
  int8_t key;
  do {
    key = actOnKey(readMenuKey(), openDocument);
  } while (key != KEY_ESC);
}

int8_t readMenuKey() {
  uint8_t code = readKey();
  if (code == EXTENDED_KEY) code = readKey();
  return int8_t(code);
}

// Frame j of the glide (1..15) puts the band j scan lines away from the old
// entry's first line and moves the strip 5·j characters along the
// descriptions; the 16th frame shows the new entry at rest. The first band is
// drawn in the frame that follows the retrace in which the old field was
// cleared.
void glideSelection(int8_t direction) {
  // Only a glide onto a neighbouring entry keeps the band on the menu and the
  // strip inside the descriptions.
  if ((direction != 1 && direction != -1) || !isMenuEntry(menuRow) || !isMenuEntry(menuRow + direction)) return;
  const int from = menuRow;
  const uint16_t line = entryScanLine(from);
  const uint16_t offset = restingStripOffset(from);

  disableInterrupts();
  waitRetraceStart();
  clearHighlight();
  for (int frame = 1; frame <= GLIDE_FRAMES; ++frame) {
    uint16_t bandArgument = uint16_t(line + direction * frame);
    if (frame == 1)
      rasterBarThisFrame(bandArgument);
    else
      rasterBarNextFrame(bandArgument);
    showDescriptionStrip(uint16_t(offset + STRIP_STEP * direction * frame));
  }
  menuRow = int8_t(from + direction);
  waitRetraceStart();
  showDescription();
  highlightEntry();
  enableInterrupts();
}

// menuRow indexes the fields and the descriptions: outside the menu's rows
// there is nothing to draw.
void clearHighlight() {
  if (isMenuEntry(menuRow)) paintField(ATTR_ENTRY);
}

void highlightEntry() {
  if (isMenuEntry(menuRow)) paintField(ATTR_SELECTED);
}

void showDescription() {
  if (isMenuEntry(menuRow)) showDescriptionStrip(restingStripOffset(menuRow));
}

void showDescriptionStrip(uint16_t offset) {
  // An offset past the start of the last description would read beyond the
  // end of the descriptions.
  if (offset > LAST_STRIP_OFFSET) return;
  for (int column = 0; column < MENU_DESCRIPTION_LENGTH; ++column)
    pokeByte(TEXT_WINDOW_SEGMENT, cellOffset(DESCRIPTION_ROW, column), uint8_t(menuDescriptions[offset + column]));
}
